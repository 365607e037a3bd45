// Motion files whose frame ids a caller set out of order: the readers give the frames back in
// id order, so the writers refuse such a motion instead of writing a file that reads back
// different.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/frame.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/tests/mapping_test_util.h"

namespace map_writer_frame_order {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MotionWriterFrameOrder, FramesOutOfIdOrderAreRefused) {
    struct Case {
        std::vector<int> ids;
        std::string message;  // empty: written, and read back with the same ids
    };
    const Case cases[] = {
        {{3, 1, 2}, "Frame 1 follows frame 3: the frames are not in id order."},
        {{1, 5, 4}, "Frame 4 follows frame 5: the frames are not in id order."},
        {{2, 4, 9}, ""},
    };
    maptest::ScratchDir dir;
    for (int kind : {BaMotion::kTextFile, BaMotion::kBinaryFile}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << ", frame " << c.ids[0] << c.ids[1] << c.ids[2]);
            BaMotion m(1, static_cast<int>(c.ids.size()));
            m.fileKind = kind;
            for (int i = 0; i < m.frames.count; ++i) m.frames.data[i]->frameId = c.ids[static_cast<size_t>(i)];

            std::stringstream out;
            BtMessageList list;
            const bool written = BaMotionWrite(m, out, list);
            const std::string path = dir.file("m.mot");
            {
                std::ofstream(path, std::ios::binary) << "old";
            }
            BtMessageList saveList;
            const bool saved = BaMotionSave(m, path.c_str(), saveList);
            if (!c.message.empty()) {
                EXPECT_FALSE(written);
                EXPECT_TRUE(out.fail());
                EXPECT_EQ(out.str(), "");
                ASSERT_NE(list.head(), nullptr);
                EXPECT_STREQ(list.head()->text().c_str(), c.message.c_str());
                EXPECT_FALSE(saved);
                ASSERT_NE(saveList.head(), nullptr);
                EXPECT_STREQ(saveList.head()->text().c_str(), c.message.c_str());
                EXPECT_EQ(ReadAll(path), "old");  // the file is left as it was
                continue;
            }
            ASSERT_TRUE(written);
            ASSERT_TRUE(saved);
            BaMotion back;
            BtGlobalMessages.clear();
            ASSERT_TRUE(back.read(out));
            ASSERT_EQ(back.frames.count, m.frames.count);
            for (int i = 0; i < m.frames.count; ++i) EXPECT_EQ(back.frames.data[i]->frameId, m.frames.data[i]->frameId);
        }
    }
    BtGlobalMessages.clear();
}

}  // namespace map_writer_frame_order
