// BtStr: the system's text string, a handle on a shared, reference-counted character
// buffer (BtStrRep) plus a start offset; copies share the buffer until one of them writes.
#pragma once

#include <cstdint>
#include <iosfwd>

class BtAbstractEnv;
class BtChunkBuffer;

// The shared character buffer. `size` counts the bytes in use from the start of the
// buffer, the terminating NUL included (dead bytes left by erasing at the front count
// too). The allocation may be larger than `size` so that appending is amortised.
class BtStrRep {
public:
    BtStrRep();
    explicit BtStrRep(const char* text);
    BtStrRep(const char* text, int len);
    ~BtStrRep();
    BtStrRep(const BtStrRep&) = delete;
    BtStrRep& operator=(const BtStrRep&) = delete;

    char* data() const { return m_data; }
    int64_t size() const { return m_size; }
    int32_t refCount() const { return m_refCount; }
    // Bytes in use before the terminator, dead bytes included.
    int64_t length() const { return m_size - 1; }
    int64_t capacity() const { return m_capacity; }
    void addRef() { ++m_refCount; }
    void dropRef() { --m_refCount; }

    // Replace the contents by len bytes of text (a terminator at len).
    void set(const char* text, int len);
    void set(const char* text);
    BtStrRep& operator=(const char* text);
    // Free the array: data null, size 0.
    void clear();

    // Set the used size; the storage follows (it may move). Writes no terminator except
    // when shrinking, where the byte at size - 1 becomes NUL.
    void resize(long size);
    // resize to n + 1 and terminate at n.
    void setLength(long n);
    // setLength(size - 1 + n); n may be negative.
    void grow(long n);
    // resize to size + n without moving the terminator (the caller does).
    void resizeBy(long n);

private:
    // Texts that fit (most names and words) live in the record itself: one allocation
    // per string instead of two, in the room the allocator would give the record anyway.
    static constexpr int64_t kInline = 24;
    bool isInline() const { return m_data == m_inline; }
    // Frees the array unless it is the record's own room.
    void release();
    void reallocate(int64_t capacity);

    char* m_data = nullptr;
    int64_t m_size = 0;
    int32_t m_refCount = 0;
    int64_t m_capacity = 0;
    char m_inline[kInline];
};

// A text string; a string without buffer is the null string, distinct from "".
// Read-only operations on the null string act as on "" (searches find nothing,
// conversions fail); editing operations that add characters turn it into a string,
// the others leave it null.
class BtStr {
public:
    // Construction, assignment and release.
    BtStr() = default;
    BtStr(const char* text);  // null pointer: the null string
    BtStr(const char* text, int len);
    BtStr(const BtStr& other);
    BtStr(BtStr&& other) noexcept;  // leaves `other` null
    ~BtStr() { setNull(); }

    void setNull();
    void share(const BtStr& other);
    BtStr& operator=(const BtStr& other);
    BtStr& operator=(BtStr&& other) noexcept;
    BtStr& assign(const char* text, int len);
    BtStr& assign(const char* text);
    BtStr& operator=(const char* text) { return assign(text); }

    // printf-style through a 1024-byte buffer: output beyond 1023 characters is cut.
    BtStr& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    BtStr& appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Give this handle a private copy of its text (offset 0) when the buffer is shared.
    void makeUnique();
    // A new[] copy of the text; the caller delete[]s it. Null for the null string.
    char* duplicate() const;

    // Accessors.
    bool isNull() const { return m_rep == nullptr; }
    int length() const { return m_rep ? int(m_rep->size() - m_offset - 1) : 0; }
    // The text; "" for the null string.
    const char* c_str() const { return m_rep ? m_rep->data() + m_offset : ""; }
    int sizeWithTerminator() const { return m_rep ? int(m_rep->size() - m_offset) : 0; }
    bool isValidIndex(int index) const { return index >= 0 && index < length(); }
    BtStrRep* rep() const { return m_rep; }
    int64_t offset() const { return m_offset; }

    // Search. Each index pointer may be null.
    bool find(char c, int* index = nullptr) const;
    bool find(const char* pattern, int* index = nullptr) const;
    bool findNth(char c, int n, int* index = nullptr) const;
    bool findLast(char c, int* index = nullptr) const;
    // Index of the last occurrence, or 2147483647 when there is none.
    int lastIndexOf(char c) const;
    int count(char c) const;
    // Bounds of the first token after the leading separators; *begin null when none
    // (then *end is at the terminator). True when a token was found.
    bool findToken(const char* separators, char** begin, char** end) const;

    // Comparison. The null string equals only the null string (or a null pointer); in the
    // ordering it sorts before every other string, "" included.
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(const BtStr& other) const;
    bool operator!=(const BtStr& other) const { return !(*this == other); }
    bool operator<(const BtStr& other) const;
    bool operator<=(const BtStr& other) const;
    bool operator>(const BtStr& other) const;
    bool operator>=(const BtStr& other) const;
    bool operator<(const char* text) const;
    bool operator<=(const char* text) const;
    bool operator>(const char* text) const;
    bool operator>=(const char* text) const;
    int compare(const char* text) const;
    int compare(const char* text, int n) const;
    // 0 when the text starts with `prefix`.
    int comparePrefix(const char* prefix) const;
    // -1, 0 or 1, ignoring case, over at most n characters.
    int compareNoCase(const char* text, int n) const;
    int compareNoCase(const char* text) const;
    int comparePrefixNoCase(const char* prefix) const;
    bool endsWith(const BtStr& tail) const;
    // strcoll in the POSIX locale (defined with the locale check in toolkit/system.cpp).
    int collate(const char* text) const;

    // Conversion: true only when the whole text converts; the value is stored also on
    // failure (clamped on overflow).
    bool toLong(long* value) const;
    bool toInt(int* value) const;
    // Base 16, optional "0x"; accepts up to 0xFFFFFFFF (stored as its 32-bit pattern).
    bool toHex(int* value) const;
    bool toDouble(double* value, bool allowNonFinite = false) const;
    bool toFloat(float* value, bool allowNonFinite = false) const;
    // 1/TRUE/ON/YES and 0/FALSE/OFF/NO (words in any case); other texts leave *value.
    bool toBool(bool* value) const;
    BtStr& toUpper();
    BtStr& toLower();

    // Substrings (new strings; the source is unchanged).
    BtStr right(int n) const;
    BtStr mid(int pos) const;
    BtStr mid(int pos, int len) const;
    BtStr substr(int pos, int len) const;
    BtStr left(int n) const;
    BtStr dropRight(int n) const;
    BtStr without(int pos, int len) const;
    BtStr firstToken(const char* separators) const;

    // Consuming operations: return what they remove from the front.
    BtStr cutToken(const char* separators);
    BtStr cutLine();

    // Editing in place (the string is made unique first when shared).
    void setChar(int index, char c);
    char& operator[](int index);       // unshares, even for a read
    char operator[](int index) const;  // 0 outside the text
    void insertRaw(int pos, const char* bytes, int len);
    void insert(int pos, const char* text, int len);
    void insert(int pos, const char* text);
    // The bytes of a chunk buffer (defined with the chunk buffer); returns the string.
    BtStr& insert(int pos, const BtChunkBuffer& chunks);
    void insertChar(int pos, char c);
    BtStr& append(const char* text);
    // Replace n characters at pos by text.
    void replace(int pos, int n, const char* text);
    // True when an occurrence was replaced.
    bool replaceFirst(const char* pattern, const char* with);
    // Non-overlapping, left to right; inserted text is not searched again. Returns the
    // number of replacements.
    int replaceAll(const char* pattern, const char* with);
    bool removeFirst(const char* text);
    void erase(int pos, int len);
    void eraseRange(int from, int to);
    void eraseAt(int pos);
    void truncate(int n);
    void setLength(int n);
    void appendChars(int n, char c);
    void prependChars(int n, char c);
    // text filled up with blanks or cut to exactly width characters.
    void appendField(const char* text, int width);
    void removeWhiteSpace();
    void trimRight();
    void trimLeft(bool keepLineEnds = false);
    void removeCommonIndent();

    // Streams.
    // One line of any length (LF, CR LF or end of input ends it; one trailing CR is
    // dropped). At the end of input, or on a read error of the stream, the string
    // becomes null and the stream stays failed.
    std::istream& readLine(std::istream& in);
    std::istream& readWord(std::istream& in);
    // At most maxLen - 1 characters up to delim, which stays in the stream.
    std::istream& get(std::istream& in, int maxLen, char delim = '\n');

    // Names with numbers, paths and environment variables (defined with the string
    // utilities in toolkit/str_util.cpp and toolkit/env.cpp).
    bool findFirstDigit(int* index) const;
    int countTrailingSlashes() const;
    void splitTrailingNumber(int* number, const BtStr& source);
    // strtol base 10 at the start: false on a range error.
    bool parseLeadingInt(int* value, int* used) const;
    // Replace each "$NAME" by its value (trailing "/" of values dropped unless kept).
    void expandEnv(bool stripSlashes, BtAbstractEnv& env);
    void expandEnv(BtAbstractEnv& env);
    void expandEnv();
    void expandEnvKeepSlashes(BtAbstractEnv& env);
    void expandEnvKeepSlashes();
    // A leading directory equal to the variable's value becomes "$" + its name.
    bool substituteEnv(const BtStr& varName, BtAbstractEnv& env);
    bool substituteEnv(const BtStr& varName);
    // A copy that matches itself literally in an extended regular expression: every
    // character special there, brackets, braces, "|" and "\\" included, gets a backslash
    // (defined in toolkit/str.cpp).
    BtStr escapeRegex() const;

private:
    void release();
    void adopt(BtStrRep* rep, int64_t offset);
    // Writable text of a non-null string (made unique first).
    char* writable();
    // Makes room for n bytes at pos (clamped to the text) in a non-null, unshared buffer;
    // the start of the room, for the caller to fill.
    char* openGap(int pos, long n);

    BtStrRep* m_rep = nullptr;
    int64_t m_offset = 0;
};

bool operator==(const char* text, const BtStr& s);
bool operator!=(const char* text, const BtStr& s);
bool operator<(const char* text, const BtStr& s);
bool operator<=(const char* text, const BtStr& s);
bool operator>(const char* text, const BtStr& s);
bool operator>=(const char* text, const BtStr& s);

// A copy of the left operand with the right operand's text appended; a null operand adds
// nothing (two null operands give the null string).
BtStr operator+(const BtStr& a, const BtStr& b);
BtStr operator+(const BtStr& a, const char* b);
BtStr operator+(const char* a, const BtStr& b);

// Writing the null string writes nothing and sets the stream's bad bit.
std::ostream& operator<<(std::ostream& out, const BtStr& s);
std::istream& operator>>(std::istream& in, BtStr& s);
