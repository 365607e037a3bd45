#include "modeldata/muscle.h"

#include <cctype>
#include <istream>
#include <limits>
#include <ostream>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

// The longest muscle name kept; the rest of its line is skipped.
constexpr int kMaxNameLength = 79;

// Reads at most kMaxNameLength characters up to the line feed, which stays in the stream.
// Fails (fail bit set) when the rest of the line is empty; a carriage return alone before
// the line feed counts as empty, so that a CR LF record reads like an LF one.
bool readNameText(std::istream& in, char* text, int* length) {
    std::istream::sentry guard(in, true);
    *length = 0;
    if (!guard) return false;
    std::streambuf* sb = in.rdbuf();
    int c = sb->sgetc();
    while (*length < kMaxNameLength) {
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        if (c == '\n') break;
        text[(*length)++] = static_cast<char>(c);
        c = sb->snextc();
    }
    const bool empty = *length == 0 || (*length == 1 && text[0] == '\r');
    if (empty) {
        in.setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}

}  // namespace

BaMuscle::BaMuscle(const BaMuscle& other) : name(other.name), materialId(other.materialId), bodyIds(other.bodyIds) {}

BaMuscle& BaMuscle::operator=(const BaMuscle& other) {
    if (this == &other) return *this;
    name = other.name;
    materialId = other.materialId;
    bodyIds = other.bodyIds;
    return *this;
}

BaMuscle::~BaMuscle() {
    bodyIds.clear();
    name.setNull();
}

void BaMuscle::replaceBodyId(int oldId, int newId) {
    for (BtListIterator<int> it(bodyIds); !it.atEnd(); ++it) {
        if (*it == oldId) *it = newId;
    }
}

bool BaMuscle::hasBodyId(int id) const {
    for (BtListIterator<int> it(bodyIds); !it.atEnd(); ++it) {
        if (*it == id) return true;
    }
    return false;
}

bool BaMuscle::read(std::istream& in) {
    // The stream may read this muscle's own name in place (a BtISStream over it): the old
    // text stays alive, and as it was, until the record is read, as a separate copy would.
    const BtStr heldName = name;
    // The record lists every body of the muscle: none of a previous read stays.
    bodyIds.clear();
    if (!BaRecordReadInt(in, &materialId)) {
        BtError("Unable to read material id for muscle data.");
        return false;
    }
    char text[kMaxNameLength];
    int length = 0;
    if (!readNameText(in, text, &length)) {
        BtError("Unable to read name for muscle data.");
        return false;
    }
    // The rest of the name line goes, however long it is.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    name.assign(text, length);
    name.trimLeft(false);
    name.trimRight();

    for (;;) {
        // The record has no count: its line feed is the only sign that the list is whole,
        // so the end of input before it is a cut record.
        const int c = in.get();
        if (c == std::char_traits<char>::eof() || !in) {
            BtError("Error reading muscle data.");
            return false;
        }
        if (c == '\n') return true;
        // Blanks, tabs and a carriage return before the line end separate ids; only the
        // line feed ends the list, so the id reader never runs into the next record.
        if (std::isspace(c)) continue;
        in.unget();
        int id = 0;
        if (!BaRecordReadInt(in, &id)) {
            BtError("Error reading body id for muscle.");
            return false;
        }
        bodyIds.append(id);
    }
}

bool BaMuscle::write(std::ostream& out) const {
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    out.write("m ", 2);
    BaWriteStreamInt(out, materialId);
    out.put(' ');
    // A muscle without a name is written with the empty one: a muscle's name only labels it,
    // and the reader takes the empty rest of the line (the blank above) as the empty name.
    if (!name.isNull()) out << name;
    out.put('\n');
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    for (BtListIterator<int> it(bodyIds); !it.atEnd(); ++it) {
        out.write("  ", 2);
        BaWriteStreamInt(out, *it);
    }
    out.put('\n');
    // Reported here, so that a failed stream is not taken for a written muscle.
    if (!out) {
        BtError("Unable to write muscle data.");
        return false;
    }
    return true;
}
