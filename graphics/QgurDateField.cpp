// The toolkit's calls of the native date and time editor (VM thread).
#include "graphics/Qgur.h"

#include "graphics/DateEditor.h"
#include "graphics/QgurToolkit.h"

// Hands three toolkit calls on to the date editor: one formats a field's value and stores it if
// the toolkit has a buffer setter, the others open or close the editor and answer 0 regardless.
void QgurDateFieldGetString(int32_t dateField, int32_t part, int32_t buffer)
{
    const std::u16string text
        = part == 2 ? DateEditorTimeString(dateField) : DateEditorDateString(dateField);
    if (QgurToolkit().setStringBuffer)
        QgurToolkit().setStringBuffer(buffer, text.data(), static_cast<int32_t>(text.size()));
}

int32_t QgurDateFieldLaunchDateModule(int32_t dateField)
{
    DateEditorLaunch(dateField);
    return 0;
}

int32_t QgurDateFieldCancelDateModule(int32_t dateField)
{
    DateEditorBack(dateField, false);
    return 0;
}
