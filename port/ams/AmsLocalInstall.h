// The local install search: finds the suites that lie as files on the handset (".jad" and
// ".jar"), lists each once by its file name (the descriptor preferred over its archive when both
// lie side by side) and hands the chosen file to the main window to install. The search runs on
// the multimedia timer's thread; the list is changed through SendMessage on the window thread.
#pragma once

#include "port/ams/AmsDialog.h"
#include "port/ams/SuiteListCtrl.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The text before its last '.', the whole text without one.
std::u16string StripFileExtension(const std::u16string& text);
bool WStrEndsWithNoCase(const std::u16string& text, const std::u16string& ending);

// A depth-first directory walker over device paths ("" is the root). Directories that are
// symbolic links of the sandbox are not entered, and the walk goes no deeper than kMaxDepth.
class FileFinder {
public:
    class IReporter {
    public:
        virtual ~IReporter() = default;
        virtual void OnFound(const std::u16string& directory, const std::u16string& name) = 0;
        virtual void OnStart() = 0;
        virtual void OnFinish(HRESULT result) = 0;
        virtual void OnError(DWORD code, const std::u16string& text) = 0;
    };

    static constexpr int kMaxDepth = 64;

    // Synchronous only: the search returns when it is done or cancelled. 0, or E_FAIL when the
    // root cannot be listed.
    HRESULT Find(const std::u16string& root, const std::u16string& skipText,
        const std::u16string& extensionText, IReporter* reporter);
    void Cancel() { m_cancel = true; }
    const std::vector<std::u16string>& Found() const { return m_found; }
    const std::vector<std::u16string>& SkipList() const { return m_skip; }
    const std::vector<std::u16string>& ExtensionList() const { return m_extensions; }

    // ';'-separated pieces, trimmed; empty ones dropped (an empty skip entry would match every
    // directory).
    static std::vector<std::u16string> SplitList(const std::u16string& text);

private:
    HRESULT Search(const std::u16string& directory, int depth);
    bool Skipped(const std::u16string& directory) const;

    std::u16string m_root;
    std::vector<std::u16string> m_skip;
    std::vector<std::u16string> m_extensions;
    IReporter* m_reporter = nullptr;
    std::atomic<bool> m_cancel { false };
    std::vector<std::u16string> m_found;
};

class cLocalBrowseDialog : public AmsDialog {
public:
    explicit cLocalBrowseDialog(HWND opener);
    ~cLocalBrowseDialog() override;

    HWND List() const { return m_list.GetHwnd(); }
    // The full paths in the order of the rows.
    std::vector<std::u16string> Results() const;
    bool SearchFinished() const { return m_finished; }
    // A search is scheduled or running.
    bool Searching() const;

protected:
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    class Reporter;
    static void CALLBACK SearchNow(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void CreateList();
    void OnSearch();
    void Search();
    void AddResult(const std::u16string& full, const std::u16string& name);
    void InsertRow(int at, const std::u16string& text);
    void OnInstall();
    void EnableKeys(bool enable);
    void StopSearch();
    void Finish(INT_PTR result);

    HWND m_opener;
    FileFinder m_finder;
    MidletListCtrl m_list;
    HFONT m_font = nullptr;
    mutable std::mutex m_lock; // the results
    std::vector<std::u16string> m_results;
    std::atomic<bool> m_finished { true };
    std::atomic<bool> m_open { false };
    HANDLE m_idle = nullptr; // set while no search is scheduled or running
    bool m_notified = false;
};

// Runs the local install search modally over `opener`.
INT_PTR AmsOpenLocalInstallDialog(HWND opener);
