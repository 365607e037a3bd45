#include "units/documentation.h"

#include <cctype>
#include <ostream>

void BaASFWriteDocumentation(std::ostream& out, const BtStr& text) {
    out << ":documentation\n";
    bool allIndented = true;
    // Two passes over the lines rather than a list of copies: the first only decides the
    // indent.
    BtStr rest(text);
    for (BtStr line = rest.cutLine(); !line.isNull(); line = rest.cutLine())
        if (line.length() > 0 && !std::isspace(static_cast<unsigned char>(line[0]))) allIndented = false;
    rest = text;
    for (BtStr line = rest.cutLine(); !line.isNull(); line = rest.cutLine()) {
        if (!allIndented) out << "  ";
        out.write(line.c_str(), line.length());
        out << '\n';
    }
}
