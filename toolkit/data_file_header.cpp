// The data-file header writer and reader.
#include "toolkit/data_file_header.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "toolkit/message_list.h"

namespace {

// The identifiers of the system's formats. One that starts with another (the binary
// motion file's with the text motion file's) must not pass the shorter one's check.
const char* const kKnownIds[] = {
    "Zan Graphic Model File",
    "Zan Graphic Mapping File",
    "Zan System Variable File",
    "Zan System Variable File Binary",
    "Zan System Variable Prediction File",
    "Zan Graphic Scaling File",
    "Zan Animation File",
};

// True when the line is a different format's identifier that extends `id`.
bool isLongerKnownId(const char* line, const char* id, size_t idLength) {
    for (const char* known : kKnownIds) {
        size_t n = std::strlen(known);
        if (n > idLength && std::strncmp(known, id, idLength) == 0 && std::strncmp(line, known, n) == 0) return true;
    }
    return false;
}

void skipRestOfLine(std::istream& in) {
    in.ignore(80, '\n');
}

}  // namespace

void BtWriteDataFileHeader(std::ostream& out, const char* id, float version) {
    std::ios_base::fmtflags flags = out.flags();
    std::streamsize precision = out.precision();
    if (!id) {
        out.setstate(std::ios_base::badbit);
    } else {
        out.write(id, std::streamsize(std::strlen(id)));
        out.write("\nv", 2);
        out.precision(2);
        // Fixed replaces any float notation the stream had: fixed added to scientific
        // would write a hexadecimal float.
        out.setf(std::ios_base::fixed, std::ios_base::floatfield);
        out.setf(std::ios_base::left, std::ios_base::adjustfield);
        out << double(version);
        out.put('\n');
    }
    out.flags(flags);
    out.precision(precision);
}

void BtReadDataFileHeader(std::istream& in, const BtStr& id, BtMessageList& list, float applicationVersion) {
    char line[80] = {};
    in.get(line, sizeof line, '\n');
    if (in.fail()) {
        list.addError("Unable to read data file header.");
        list.addError(BtStr("File is not a ") + id);
        return;
    }
    skipRestOfLine(in);

    const char* expected = id.c_str();
    size_t n = std::strlen(expected);
    if (std::strncmp(line, expected, n) != 0 || isLongerKnownId(line, expected, n)) {
        list.addError("Invalid datafile header id.");
        list.addError(BtStr("File is not a ") + id);
        return;
    }

    in >> std::ws;
    char marker = 0;
    in.get(marker);
    if (in.fail()) {
        list.addError("Unable to read data file version.");
        return;
    }
    double fileVersion = 0;
    in >> fileVersion;
    if (in.fail()) {
        list.addError("Unable to read data file version.");
        return;
    }
    skipRestOfLine(in);

    if (std::floor(double(applicationVersion)) != std::floor(fileVersion))
        list.addError("Unsupported datafile version %.2f. Application uses version %.2f.", fileVersion,
                      double(applicationVersion));
}
