// The whole-file reader of the v2.00 model description: the parse of a text in memory and
// the text of an input stream (the entry scanner and the number reader it uses have their
// own headers, included here).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "modeldata/md_number_reader.h"
#include "modeldata/md_tag_scanner.h"
#include "toolkit/large_block.h"
#include "toolkit/str.h"

class BaMDModel;

// Reads the entries of a description (the text after the header) into the model and runs
// the checks after reading. `dir` resolves relative texture names. Reports on the global
// message list; the text is rewritten while it is read.
void BaMDParseText(BaMDModel& model, char* begin, char* end, const BtStr& dir);

// BaMDParseText of everything left in the stream.
void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir);

// The text of an input stream from its current position to its end, in one writable
// buffer (NUL bytes dropped). A seekable stream is read into a buffer of its exact size.
class BaMDInputText {
public:
    BaMDInputText() = default;
    ~BaMDInputText();
    BaMDInputText(const BaMDInputText&) = delete;
    BaMDInputText& operator=(const BaMDInputText&) = delete;

    // False when the stream failed other than by ending or memory ran out.
    bool readRest(std::istream& in);

    char* begin() const { return m_data; }
    char* end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }

private:
    BtLargeBlock m_block;  // a whole file is large: see BtResizeLargeBlock
    char* m_data = nullptr;  // m_block's bytes
    std::size_t m_size = 0;
};
