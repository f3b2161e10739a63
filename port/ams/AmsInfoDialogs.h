// The manager's two information dialogs: the descriptor attributes of one installed suite, and
// the runtime's About page.
#pragma once

#include "port/ams/AmsDialog.h"
#include "qzc/src/SuiteRecord.h"

#include <string>

class cAppInfoDialog : public AmsRowsDialog {
public:
    cAppInfoDialog(HWND opener, const SuiteRecord& suite);

protected:
    void BuildRows() override;
    void NarrowRows(int width) override;

private:
    void AddRow(const std::u16string& label, const std::u16string& value);

    SuiteRecord m_suite;
};

class cJavaInfoDialog : public AmsRowsDialog {
public:
    // `buildDate` in the compiler's form "Mmm dd yyyy"; the program's own by default.
    explicit cJavaInfoDialog(HWND opener, const char* buildDate = nullptr);

protected:
    void BuildRows() override;
    void NarrowRows(int width) override;

private:
    void AddRow(const std::u16string& label, const std::u16string& value);

    std::string m_buildDate;
};

// "v3.3.5, yyyymmdd.2.1" from a build date "Mmm dd yyyy"; "v3.3.5, NA.2.1" for an unknown month.
std::u16string BuildNumberText(const char* buildDate);
std::u16string SupportedJsrText();
