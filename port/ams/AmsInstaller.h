// The main window's side of the installer thread: the installer registers a factory, and the
// window makes one installer per install, hands it its input and, once the installer has posted
// AMS_INST_COMPLETE, waits for its thread to end before it lets the object go.
#pragma once

#include "platform/win/Types.h"

#include <memory>
#include <string>

class AmsInstaller {
public:
    virtual ~AmsInstaller() = default;
    // Starts the thread on `input` (a path or an address); `returnTarget` is 0 or 3 (back to
    // the browser at the end).
    virtual void Start(const std::u16string& input, int returnTarget) = 0;
    // A further install request while this one runs.
    virtual void QueueInput(const std::u16string& input) = 0;
    // The running MIDlet the installer asked the host to stop has stopped.
    virtual void SetStopEvent() = 0;
    // Waits up to `timeoutMs` for the thread to end; true once it has ended.
    virtual bool Join(DWORD timeoutMs) = 0;
};

using AmsInstallerFactory = std::unique_ptr<AmsInstaller> (*)();
// Null: no installer is built into the program; an install request then ends at once.
void Ams_SetInstallerFactory(AmsInstallerFactory factory);
