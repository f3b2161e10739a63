// The MIDI output over the wave-output device's MIDI format. Buffers and their headers come from
// the MIDP pool; the device hands each back through WOM_DONE on its own thread, where it is freed.
#include "wbx/src/MMAPIv2/MidiComm.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/media/WaveOut.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "qzc/src/qzmm_midpMalloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// The device's MIDI format: the standard header, then, aligned, the quarter-note fields (the
// header's 10 extra bytes).
struct MidiWaveFormat {
    WAVEFORMATEX format;
    DWORD microsecondsPerQuarterNote;
    DWORD ticksPerQuarterNote;
};

struct MidiCommState {
    std::mutex lock; // the handle, the count and the closing flag
    HWAVEOUT device = nullptr;
    int32_t openCount = 0;
    std::atomic<bool> closing { false };
    std::atomic<LONG> eventsInQueue { 0 };
};

MidiCommState& State() { return platform::win::Module<MidiCommState>(); }

void Print(const char* function, int line, const char* format, int a = 0, int b = 0)
{
    MmapiPrintMessage(kMmapiLogTrace, function, line, format, a, b);
}

void Free(void* buffer, WAVEHDR* header)
{
    midpFree(buffer, __FILE__, __LINE__);
    midpFree(header, __FILE__, __LINE__);
}

void CALLBACK DeviceDone(HWAVEOUT device, UINT message, DWORD_PTR, DWORD_PTR param, DWORD_PTR)
{
    if (message != WOM_DONE)
        return;
    auto* header = reinterpret_cast<WAVEHDR*>(param);
    // While the device is reset the headers come back unprepared by the reset itself.
    if (!State().closing)
        waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
    Free(header->lpData, header);
}

// Writes `bytes` of entries that live in `buffer` (pool memory, freed whatever happens).
void Write(void* buffer, DWORD bytes)
{
    MidiCommState& state = State();
    auto* header = static_cast<WAVEHDR*>(midpMalloc(sizeof(WAVEHDR), __FILE__, __LINE__));
    // Held to the end, so that the device cannot close under a write.
    std::lock_guard<std::mutex> lock(state.lock);
    HWAVEOUT device = state.device;
    if (!header || !device || !buffer) {
        Free(buffer, header);
        return;
    }
    std::memset(header, 0, sizeof *header);
    header->lpData = static_cast<LPSTR>(buffer);
    header->dwBufferLength = bytes;
    header->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header->dwLoops = 1;
    if (waveOutPrepareHeader(device, header, sizeof *header) != MMSYSERR_NOERROR) {
        Free(buffer, header);
        return;
    }
    if (waveOutWrite(device, header, sizeof *header) != MMSYSERR_NOERROR) {
        if (!state.closing)
            waveOutUnprepareHeader(device, header, sizeof *header);
        Free(buffer, header);
    }
}

void PutLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Closes a device a test left open, whatever its count.
void ResetMidiCommForTests()
{
    MidiCommState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.device) {
        state.closing = true;
        waveOutReset(state.device);
        state.closing = false;
        waveOutClose(state.device);
    }
    state.device = nullptr;
    state.openCount = 0;
    state.eventsInQueue = 0;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetMidiCommForTests);

int32_t midiCommOpen()
{
    MidiCommState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    Print("midiCommOpen", __LINE__, "midiCommOpen\n");
    if (++state.openCount >= 2) {
        MmapiPrintMessage(kMmapiLogTrace, "midiCommOpen", __LINE__,
            "midiCommOpen: Port Already opened: hPort=0x%08X\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(state.device)));
        return 1;
    }
    state.eventsInQueue = 0;
    MidiWaveFormat format {};
    format.format = { WAVE_FORMAT_MIDI, 1, 32, 32, 8, 16, 10 };
    format.microsecondsPerQuarterNote = 9600000;
    MMRESULT result = MMSYSERR_NODRIVER;
    if (waveOutGetNumDevs() > 0)
        result = waveOutOpen(&state.device, WAVE_MAPPER, &format.format,
            reinterpret_cast<DWORD_PTR>(&DeviceDone), 0, CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        Print("midiCommOpen", __LINE__, "midi_open - failed, error code = %x\n",
            static_cast<int>(result));
        state.device = nullptr;
        return 0;
    }
    return 1;
}

void midiCommClose()
{
    MidiCommState& state = State();
    Print("midiCommClose", __LINE__, "midiCommClose\n");
    HWAVEOUT device = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (state.openCount > 0)
            --state.openCount;
        if (state.openCount > 0 || !state.device)
            return;
        device = state.device;
    }
    // Events still on their way to the VM window would write to a closed device.
    for (int count = 0; count <= 100 && state.eventsInQueue != 0; ++count) {
        Print("midiCommClose", __LINE__, "midiCommClose : m_nMidiEventInQueue = %d, count = %d\n",
            static_cast<int>(state.eventsInQueue), count);
        Sleep(50);
    }
    if (state.eventsInQueue != 0) {
        Print("midiCommClose", __LINE__,
            "midiCommClose : m_nMidiEventInQueue != 0 (time out error)\n");
        state.eventsInQueue = 0;
    }
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.openCount > 0 || state.device != device)
        return; // opened again meanwhile
    state.closing = true;
    waveOutReset(device);
    state.closing = false;
    waveOutClose(device);
    state.device = nullptr;
}

void midiCommShortMsg(uint8_t status, uint8_t data1, uint8_t data2)
{
    auto* buffer = static_cast<uint8_t*>(midpMalloc(8, __FILE__, __LINE__));
    if (buffer) {
        const uint32_t message = status | uint32_t { std::min<uint8_t>(data1, 127) } << 8
            | uint32_t { std::min<uint8_t>(data2, 127) } << 16;
        PutLe32(buffer, 0);
        PutLe32(buffer + 4, message);
    }
    Write(buffer, 8);
}

void midiCommLongMsg(void* block, int32_t count)
{
    if (count <= 0) {
        midpFree(block, __FILE__, __LINE__);
        return;
    }
    Write(block, static_cast<DWORD>(count) * 8);
}

void midiCommSetVolume(DWORD value)
{
    MidiCommState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.device)
        waveOutSetVolume(state.device, value);
}

void midiCommEventInc() { ++State().eventsInQueue; }

void midiCommEventDec()
{
    std::atomic<LONG>& count = State().eventsInQueue;
    LONG seen = count;
    do {
        if (seen == 0) {
            Print("midiCommEventDec", __LINE__,
                "midiCommEventDec : m_nMidiEventInQueue = 0 (error)!\n");
            return;
        }
    } while (!count.compare_exchange_weak(seen, seen - 1));
}

int32_t midiCommEventsInQueue() { return State().eventsInQueue; }
