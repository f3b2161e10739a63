// The port's side of the toolkit as the fake port scripts it: the native scroll bar is not built,
// the start's undoing needs a set-up that fails, and the native editors are recorded (a cancel
// can write a text back as the editor does).
#include "toolkit/tests/fakes/QgurFake.h"
#include "graphics/Qgur.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextInput.h"
#include "toolkit/tests/FakePort.h"

#include <string>

namespace toolkit_test {

NativeEditors& Editors()
{
    static NativeEditors editors;
    return editors;
}

} // namespace toolkit_test

namespace {

void Record(const char* what, int32_t component)
{
    toolkit_test::Editors().calls.push_back(std::string(what) + " " + std::to_string(component));
}

std::u16string Two(int32_t value)
{
    return { char16_t(u'0' + value / 10 % 10), char16_t(u'0' + value % 10) };
}

} // namespace

int32_t QgurInitialize(int32_t, const char* const*)
{
    toolkit_test::FakePort* port = toolkit_test::FakePort::CurrentOrNull();
    if (!port)
        return 0;
    ++port->qgurCalls;
    port->log.push_back("QgurInitialize");
    return port->qgurResult;
}

int32_t QgurTextInputLaunchInputMethod(int32_t component)
{
    Record("launch", component);
    return toolkit_test::Editors().answer;
}

int32_t QgurTextInputCancelInputMethod(int32_t component)
{
    Record("cancel", component);
    const std::u16string& text = toolkit_test::Editors().writeBack;
    if (!text.empty())
        QginTextInputReplaceText(component, text.data(), int32_t(text.size()));
    return toolkit_test::Editors().answer;
}

int32_t QgurTextInputGetMaxSize(int32_t, int32_t size) { return size <= 65535 ? size : 65535; }

int32_t QgurTextInputVerifyText(int32_t component, const char16_t*, int32_t length, int32_t)
{
    Record("verify", component);
    return length <= toolkit_test::Editors().acceptableLength ? 1 : 0;
}

// "YYYY-MM-DD" and "HH:MM", or "----" while the field holds no value.
void QgurDateFieldGetString(int32_t field, int32_t part, int32_t buffer)
{
    std::u16string text = u"----";
    if (QginDateFieldIsValid(field)) {
        if (part == 2) {
            text = Two(QginDateFieldGetHour(field)) + u":" + Two(QginDateFieldGetMinute(field));
        } else {
            const int32_t year = QginDateFieldGetYear(field);
            text = Two(year / 100) + Two(year) + u"-" + Two(QginDateFieldGetMonth(field) + 1) + u"-"
                + Two(QginDateFieldGetDay(field));
        }
    }
    QginStringBufferSetChars(buffer, text.data(), int32_t(text.size()));
}

int32_t QgurDateFieldLaunchDateModule(int32_t field)
{
    Record("date launch", field);
    return toolkit_test::Editors().answer;
}

int32_t QgurDateFieldCancelDateModule(int32_t field)
{
    Record("date cancel", field);
    return toolkit_test::Editors().answer;
}
