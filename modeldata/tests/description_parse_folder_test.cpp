// The folder handed to a description parse resolves relative texture names as given, even
// when it is text of the description that the parse itself replaces (its unit names).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_reader.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

namespace md_parse_folder {

// UNITS replaces both unit names before the MATERIAL's texture is resolved.
const std::string kText =
    "UNITS {\n  LENGTH: 1 METERS\n  ANGLE: 1 DEGREES\n}\n"
    "MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: t.rgb\n  }\n}\n";

enum class Form { Parse, ParseStream, ParseStreamSmallWindow, ParseText };
enum class Held { Length, Angle };

std::string TextureName(const BaMDModel& model) {
    if (model.materials.count != 1 || model.materials.data[0]->textures.count != 1) return "(none)";
    return model.materials.data[0]->textures.data[0].name.c_str();
}

void RunParse(BaMDModel& model, Form form, const BtStr& dir) {
    std::istringstream in(kText);
    std::vector<char> text(kText.begin(), kText.end());
    switch (form) {
        case Form::Parse:
            model.parse(in, dir);
            break;
        case Form::ParseStream:
            BaMDParseStream(model, in, dir);
            break;
        case Form::ParseStreamSmallWindow:
            BaMDParseStream(model, in, dir, 16);
            break;
        case Form::ParseText:
            BaMDParseText(model, text.data(), text.data() + text.size(), dir);
            break;
    }
}

TEST(DescriptionParseFolder, AFolderHeldByTheDescriptionResolvesAsASeparateCopy) {
    struct Case {
        Form form;
        Held held;
    };
    const Case cases[] = {
        {Form::Parse, Held::Length},       {Form::Parse, Held::Angle},
        {Form::ParseStream, Held::Length}, {Form::ParseStreamSmallWindow, Held::Angle},
        {Form::ParseText, Held::Length},   {Form::ParseText, Held::Angle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form) * 10 + static_cast<int>(c.held));
        BtGlobalMessages.clear();
        BaMDModel separate;
        RunParse(separate, c.form, BtStr("/first"));
        ASSERT_TRUE(mdio::TakeMessages().empty());

        BaMDModel own;
        BtStr& field = c.held == Held::Length ? own.lengthUnits : own.angleUnits;
        field = "/first";
        RunParse(own, c.form, field);
        EXPECT_TRUE(mdio::TakeMessages().empty());
        EXPECT_EQ(TextureName(own), TextureName(separate));
        EXPECT_EQ(TextureName(own), "/first/t.rgb");
        // The units are read as on the copy.
        EXPECT_STREQ(own.lengthUnits.c_str(), "METERS");
        EXPECT_STREQ(own.angleUnits.c_str(), "DEGREES");
    }
}

}  // namespace md_parse_folder
