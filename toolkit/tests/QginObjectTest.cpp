// Handles, tags, field accessors, arrays, the start and stop, the graphics module and keys.
#include "toolkit/QginObject.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/tests/TestComponents.h"

using namespace toolkit_test;

namespace {

class QginObjectTest : public ToolkitTest { };

TEST_F(QginObjectTest, Placeholder)
{
    const int32_t array = QginArrayCreate();
    EXPECT_EQ(QginArrayGetCount(array), 0);
    QginArrayDelete(array);
}

} // namespace
