// A DOF's kind code is a public field: edited by hand to name another class, the DOF still
// reads only the fields it has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "mapping/frame.h"
#include "mapping/unlocked_transform.h"
#include "toolkit/matrix.h"

namespace dof_kind_edits {

std::unique_ptr<BaUnlockedTransform> make(int type) {
    BtArray<float> coefficients;
    coefficients.append(2.0f);
    BtArray<int> ids;
    ids.append(4);
    switch (type) {
        case BaTranslationType:
            return std::make_unique<BaTranslation>(1, 4);
        case BaCombTranslationType:
            return std::make_unique<BaCombTranslation>(1, coefficients, ids, 0.5f);
        case BaRotationType:
            return std::make_unique<BaRotation>(1, 4);
        default:
            return std::make_unique<BaCombRotation>(1, coefficients, ids, 0.5f);
    }
}

TEST(DofKindCodeEdits, EveryCodeOnEveryClassReadsOnlyItsOwnFields) {
    for (int made = 0; made < 4; ++made) {
        for (int code : {0, 1, 2, 3, 7, -1}) {
            SCOPED_TRACE("class of code " + std::to_string(made) + ", code set to " + std::to_string(code));
            std::unique_ptr<BaUnlockedTransform> dof = make(made);
            const bool simpleClass = made == BaTranslationType || made == BaRotationType;
            dof->type = code;
            const bool simpleCode = code == BaTranslationType || code == BaRotationType;
            const bool combCode = code == BaCombTranslationType || code == BaCombRotationType;
            const bool agrees = (simpleClass && simpleCode) || (!simpleClass && combCode);

            // Only a class the code agrees with shows its variable; otherwise the DOF answers as
            // one of an unknown kind.
            BtDArray<int> ids = dof->sysVarIds();
            ASSERT_EQ(ids.count, agrees ? 1 : 0);
            if (agrees) {
                EXPECT_EQ(ids.data[0], 4);
            }
            EXPECT_EQ(dof->usesSysVar(4), agrees);
            EXPECT_EQ(dof->sysVarComb() != nullptr, agrees && combCode);
            EXPECT_EQ(dof->simplePart() != nullptr, agrees && simpleCode);
            EXPECT_EQ(dof->simpleSysVarId(), agrees && simpleCode ? 4 : 0);
            dof->setSysVarId(6);  // changes nothing unless it is a simple DOF by class and code
            EXPECT_EQ(dof->simpleSysVarId(), agrees && simpleCode ? 6 : 0);

            // A clone is of the object's own class with every field copied; null only for a code
            // outside the kinds.
            std::unique_ptr<BaUnlockedTransform> copy(dof->clone());
            if (code < 0 || code > 3) {
                EXPECT_EQ(copy, nullptr);
                continue;
            }
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->type, code);
            EXPECT_EQ(typeid(*copy), typeid(*dof));
            if (agrees) {
                EXPECT_TRUE(copy->equals(*dof));
            }
            BaFrame frame(1, 8);
            BtCoordSystem cs;
            copy->applyTo(frame, cs);  // the class's own operation
            for (int other = 0; other < 4; ++other) {
                std::unique_ptr<BaUnlockedTransform> plain = make(other);
                plain->equals(*dof);
                dof->equals(*plain);
            }
        }
    }
}

}  // namespace dof_kind_edits
