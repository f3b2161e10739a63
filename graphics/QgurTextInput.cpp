// The toolkit's calls of the native text editor (VM thread): open and close through the
// synchronous MAIN_EVENT_GUI to the VM window, and the commit that takes the edited text back.
#include "graphics/Qgur.h"

#include "graphics/NativeControls.h"
#include "graphics/NativeTextEditor.h"
#include "graphics/QgurToolkit.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <algorithm>

namespace {

constexpr int32_t kLargestText = 65535;

LRESULT SendGui(int32_t component, LPARAM open)
{
    HWND vm = NativeControlsVmWindow();
    // The request goes in lParam: 1 opens the editor, 2 closes it. Without a VM window the answer
    // is 0.
    return vm ? SendMessageW(vm, MAIN_EVENT_GUI, static_cast<WPARAM>(component), open) : 0;
}

void TextInputCommitText(HWND edit, int32_t component)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    // no edit window, nothing edited: the toolkit's text stays
    if (!edit || !toolkit.replaceText)
        return;
    const auto length = static_cast<int>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    // One extra unit holds the terminator, which WM_GETTEXT counts in the buffer size. For a text
    // of 5 the buffer has 6 units, 5 are reported as copied, and the resize drops the terminator.
    std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    const auto got = static_cast<int>(
        SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<std::size_t>(std::clamp(got, 0, length)));
    const std::u16string lf = FromEditLineBreaks(text);
    // The limit applies after the line breaks are converted: 12 converted characters with a
    // maximum of 10 hand over the first 10. An unknown maximum (-1) becomes 0 and hands over none.
    const int32_t maxSize = std::max(QgurGet(component, kQgurMaxSize), 0);
    toolkit.replaceText(component, lf.data(), std::min(static_cast<int32_t>(lf.size()), maxSize));
    // Read after the replacement, so both notices below carry the text object as it stands then.
    const int32_t textObject = QgurGet(component, kQgurTextObject);
    QgurComEvent changed { component, 29, textObject, 0, 0, 0 };
    toolkit.defaultCom(kQgurTextBoxClass, &changed);
    // This event is dropped when too many already wait for Java; the text itself has been stored
    // by then.
    QgurPostGuiEvent(QgurGuiEvent { 0, component, 0x10009, textObject, 0, 0, 0 });
}

} // namespace

int32_t QgurTextInputLaunchInputMethod(int32_t component)
{
    return static_cast<int32_t>(SendGui(component, 1));
}

int32_t QgurTextInputCancelInputMethod(int32_t component)
{
    // The commit reads the edit window, so it has to come before the request that closes the
    // editor.
    TextInputCommitText(TextInputGetCurrentEdit(), component);
    return static_cast<int32_t>(SendGui(component, 2));
}

int32_t QgurTextInputGetMaxSize(int32_t, int32_t size)
{
    return size <= kLargestText ? size : kLargestText;
}

int32_t QgurTextInputVerifyText(int32_t, const char16_t*, int32_t, int32_t) { return 1; }
