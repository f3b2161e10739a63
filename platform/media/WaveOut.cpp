// The MIDI wave-output device: buffers of {delta, message} entries are played as they are written
// and handed back on the device's thread, in the order written.
#include "platform/media/WaveOut.h"

#include "platform/media/MidiOut.h"
#include "platform/win/ModuleState.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

// Plays MIDI messages inside waveOutWrite on the caller's thread and leaves a second thread per
// device to make the callbacks. waveOutOpen creates the device, queues WOM_OPEN, starts
// RunCallbacks and enters the handle in a set, which the calls that take a handle check before
// they use it. waveOutWrite queues the header, RunCallbacks marks it done and reports it, and
// waveOutReset waits for that to finish. The device's lock also guards the flags of the headers.
// waveOutClose ends the thread before it deletes the device.
struct HWAVEOUT__ {
    WAVEOUTPROC* callback = nullptr;
    DWORD_PTR instance = 0;
    platform::media::MidiSynth* synth = nullptr;
    std::mutex lock; // the queue and the flags below
    std::condition_variable changed;
    std::deque<std::pair<UINT, WAVEHDR*>> queue; // callbacks still to make
    bool inCallback = false;
    bool closing = false;
    std::thread thread;
};

namespace {

struct Devices {
    std::mutex lock;
    std::set<HWAVEOUT> open;
};

Devices& State() { return platform::win::Module<Devices>(); }

// Looks the pointer up without following it, so a null or unknown handle is simply answered with
// false.
bool IsOpen(HWAVEOUT device)
{
    Devices& devices = State();
    std::lock_guard<std::mutex> lock(devices.lock);
    return device && devices.open.count(device) != 0;
}

void RunCallbacks(HWAVEOUT device)
{
    std::unique_lock<std::mutex> lock(device->lock);
    for (;;) {
        // Closing ends the loop only once the queue is empty, so a WOM_OPEN still waiting is sent
        // before WOM_CLOSE.
        device->changed.wait(lock, [&] { return !device->queue.empty() || device->closing; });
        if (device->queue.empty())
            break;
        auto [message, header] = device->queue.front();
        device->queue.pop_front();
        if (header) {
            // The flags change before the callback runs, so that it can write or unprepare the
            // same header at once.
            header->dwFlags &= ~WHDR_INQUEUE;
            header->dwFlags |= WHDR_DONE;
        }
        device->inCallback = true;
        // The callback runs without the lock, since it may call waveOutWrite on this device, which
        // takes the same mutex. Meanwhile inCallback tells waveOutReset that a call is still under
        // way.
        lock.unlock();
        if (device->callback)
            device->callback(
                device, message, device->instance, reinterpret_cast<DWORD_PTR>(header), 0);
        lock.lock();
        device->inCallback = false;
        device->changed.notify_all();
    }
    lock.unlock();
    if (device->callback)
        device->callback(device, WOM_CLOSE, device->instance, 0, 0);
}

// The caller holds the device's lock. The WOM_OPEN entry has no header and does not count as a
// buffer, so a pending one does not make waveOutClose refuse.
bool BuffersQueued(HWAVEOUT device)
{
    for (const auto& entry : device->queue)
        if (entry.second)
            return true;
    return false;
}

// Goes through unsigned char so that bytes from 0x80 up are not sign-extended: 90 3C 64 00 gives
// 0x00643C90.
uint32_t ReadLe32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
    DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!pwfx)
        return MMSYSERR_INVALPARAM;
    if (pwfx->wFormatTag != WAVE_FORMAT_MIDI)
        return WAVERR_BADFORMAT;
    const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    // A query ends here, so it needs neither a place for the handle nor a callback.
    if (fdwOpen & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!phwo || (kind == CALLBACK_FUNCTION && !dwCallback))
        return MMSYSERR_INVALPARAM;
    auto* device = new HWAVEOUT__;
    if (kind == CALLBACK_FUNCTION)
        device->callback = reinterpret_cast<WAVEOUTPROC*>(dwCallback);
    device->instance = dwInstance;
    device->synth = platform::media::OpenLiveSynth();
    // Queued before the thread starts, so WOM_OPEN is the first callback. The callback and
    // instance are set by now because the thread reads them without the lock.
    device->queue.emplace_back(WOM_OPEN, nullptr);
    device->thread = std::thread(RunCallbacks, device);
    {
        Devices& devices = State();
        std::lock_guard<std::mutex> lock(devices.lock);
        devices.open.insert(device);
    }
    *phwo = device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (!IsOpen(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(hwo->lock);
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (!IsOpen(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(hwo->lock);
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh)
{
    if (!IsOpen(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pwh || cbwh < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(hwo->lock);
    if (!(pwh->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (pwh->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Under the device's lock, so that buffers written from several threads play in one order.
    for (DWORD at = 0; at + 8 <= pwh->dwBufferLength; at += 8) {
        // The message starts at offset 4 of its entry; the delta before it is not read. A tail
        // shorter than 8 bytes is ignored: a length of 20 covers the entries at 0 and 8.
        const uint32_t message = ReadLe32(pwh->lpData + at + 4);
        if (message >> 24 != 0)
            continue; // only short messages (event type 0) sound
        platform::media::RecordMidi(message);
        platform::media::PlayOnSynth(hwo->synth, message);
    }
    hwo->queue.emplace_back(WOM_DONE, pwh);
    hwo->changed.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    if (!IsOpen(hwo))
        return MMSYSERR_INVALHANDLE;
    if (std::this_thread::get_id() == hwo->thread.get_id())
        return MMSYSERR_NOERROR; // the callback's own thread hands them back after it returns
    std::unique_lock<std::mutex> lock(hwo->lock);
    // An empty queue is not enough: the last header leaves the queue before its callback runs, so
    // the wait also covers inCallback.
    hwo->changed.wait(lock, [&] { return !BuffersQueued(hwo) && !hwo->inCallback; });
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo)
{
    if (!IsOpen(hwo))
        return MMSYSERR_INVALHANDLE;
    if (std::this_thread::get_id() == hwo->thread.get_id())
        return MMSYSERR_ERROR; // it cannot wait for itself
    {
        std::lock_guard<std::mutex> lock(hwo->lock);
        if (BuffersQueued(hwo))
            return WAVERR_STILLPLAYING;
        hwo->closing = true;
        hwo->changed.notify_all();
    }
    {
        Devices& devices = State();
        std::lock_guard<std::mutex> lock(devices.lock);
        devices.open.erase(hwo);
    }
    // RunCallbacks uses the device until WOM_CLOSE has returned, so the join must come before the
    // synthesiser and the device go.
    hwo->thread.join();
    platform::media::CloseLiveSynth(hwo->synth);
    delete hwo;
    return MMSYSERR_NOERROR;
}
