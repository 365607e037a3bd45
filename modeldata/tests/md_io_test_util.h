// Helpers of the model description file tests: reading a description from a string,
// taking the global messages, scratch directories and small files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace mdio {

inline const char* const kHeader = "Zan Graphic Model File\nv2.00\n";

// The texts of the global list, oldest first; the list is emptied.
inline std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        texts.insert(texts.begin(), m->text().c_str());
    BtGlobalMessages.clear();
    return texts;
}

// The same with "WARNING: " before each warning.
inline std::vector<std::string> TakeMessagesWithKinds() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        texts.insert(texts.begin(), std::string(m->isWarning() ? "WARNING: " : "") + m->text().c_str());
    BtGlobalMessages.clear();
    return texts;
}

// The global list as BtPrintMessages prints it; the list is emptied.
inline std::string TakePrintedMessages() {
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    BtGlobalMessages.clear();
    return out.str();
}

// Reads a whole description text (header included) into the model, without includes.
inline bool ReadText(BaMDModel& model, const std::string& text, const char* dir = nullptr) {
    BtGlobalMessages.clear();
    std::istringstream in(text);
    model.readWithHeader(in, BtStr(dir), false);
    return !BtHasGlobalError();
}

// Names that a reader refuses or may take differently (a blank, a tab, empty, a comment
// sign first, the parent word of root bodies, a line end, a byte above 127, a brace): a
// writer either refuses them with an error or writes them so that they read back.
inline const std::vector<std::string> kOddNames = {"a b", "a\tb", "", "#a", "GLOBAL", "a\nb", "a\xe9", "{"};

// A description text: the header and the body.
inline std::string Doc(const std::string& body) {
    return std::string(kHeader) + body;
}

inline std::string WriteText(const BaMDModel& model) {
    std::ostringstream out;
    model.write(out);
    return out.str();
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A private scratch directory, removed with its files at the end.
class ScratchDir {
public:
    ScratchDir() { m_path = TestMakeScratchDir("md_io_test."); }
    ~ScratchDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace mdio
