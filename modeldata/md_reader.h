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

// BaMDParseText of everything left in the stream, read through a window that holds the
// entry being read (`window` bytes at first; the default keeps the memory small).
void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir);
void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir, std::size_t window);

// The text of an input stream from its current position to its end, in one writable
// buffer (NUL bytes dropped): all of it, or a window over it that moves on as it is read.
// A seekable stream read whole is read into a buffer of its exact size.
class BaMDInputText {
public:
    BaMDInputText() = default;
    ~BaMDInputText();
    BaMDInputText(const BaMDInputText&) = delete;
    BaMDInputText& operator=(const BaMDInputText&) = delete;

    // False when the stream failed other than by ending or memory ran out.
    bool readRest(std::istream& in);
    // The first `window` bytes of the rest (all of it when shorter); readMore goes on.
    bool readStart(std::istream& in, std::size_t window);
    // Keeps the text from `from` on, moved to the front of the buffer (`from` follows it),
    // and reads on until the buffer, at least twice that text, is full. The same failures.
    bool readMore(char*& from);
    // The text reaches the end of the stream.
    bool whole() const { return m_in == nullptr; }

    char* begin() const { return m_data; }
    char* end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }

private:
    bool start(std::istream& in, std::size_t capacity);
    // Reads pieces until the buffer is full (growing it when the whole rest is wanted) or
    // the stream has ended.
    bool fill();

    BtLargeBlock m_block;  // a whole file is large: see BtResizeLargeBlock
    char* m_data = nullptr;  // m_block's bytes
    std::size_t m_size = 0;
    std::istream* m_in = nullptr;  // while there is more to read
    bool m_grow = false;           // the whole rest is wanted
};