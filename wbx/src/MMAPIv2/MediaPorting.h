// The media porting functions of the file-based players: each finds the player by id, takes its
// lock, calls one operation and turns every failure into a logged message and a plain result,
// so that no exception reaches the virtual machine. `create`, `checkOpen` and `load` differ per
// player class; the rest are shared by every file-based table.
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"

#include <cstdint>

// What the class-bound entries need of a player class.
struct MediaPlayerClass {
    const char* name;
    // A new player, or null when the class cannot make one.
    BasicMediaPlayer* (*make)(int32_t type, int32_t id);
    bool (*is)(const BasicMediaPlayer* player);
    // The most players of the class prefetched, started or paused at once.
    int32_t (*prefetchLimit)();
};

// The classes' limits: the registry's DWORD (read at every load) or the GIF player's 5.
int32_t MediaPrefetchLimit_DShow();
int32_t MediaPrefetchLimit_Wmp();
int32_t MediaPrefetchLimit_Gif();

namespace QmMediaControl {
int32_t CreateOf(const MediaPlayerClass& playerClass, int32_t type);
int32_t CheckOpenOf(const MediaPlayerClass& playerClass, const uint8_t* data, int32_t length);
int32_t LoadOf(const MediaPlayerClass& playerClass, int32_t player);

template <const MediaPlayerClass& Class, int32_t Type> int32_t create()
{
    return CreateOf(Class, Type);
}
template <const MediaPlayerClass& Class> int32_t checkOpen(const uint8_t* data, int32_t length)
{
    return CheckOpenOf(Class, data, length);
}
template <const MediaPlayerClass& Class> int32_t load(int32_t player)
{
    return LoadOf(Class, player);
}

int32_t check(int32_t handle);
int32_t closeOpen(int32_t handle);
int32_t getMediaSize(int32_t handle, int32_t* width, int32_t* height);
int32_t destroy(int32_t player);
int32_t set(int32_t player, const uint8_t* data, int32_t length);
int32_t start(int32_t player, int32_t loopCount);
int32_t stop(int32_t player);
int32_t pause(int32_t player);
int32_t restart(int32_t player);
int32_t unload(int32_t player);
int32_t getState(int32_t player);
int32_t getDuration(int32_t player, int32_t* high, int32_t* low);
int32_t setTime(int32_t player, int32_t high, int32_t low);
int32_t getTime(int32_t player, int32_t* high, int32_t* low);
int32_t getIncludedContents(int32_t player);
int32_t suspendVM(int32_t player);
int32_t resumeVM(int32_t player);
} // namespace QmMediaControl

namespace QmMediaVolumeControl {
int32_t setVolume(int32_t player, int32_t level);
int32_t getVolume(int32_t player);
} // namespace QmMediaVolumeControl

namespace QmMediaVideoControl {
int32_t getScalingMode(int32_t player);
int32_t setBounds(int32_t player, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t startUpdate(int32_t player);
int32_t stopUpdate(int32_t player);
} // namespace QmMediaVideoControl

namespace QmMediaFrameControl {
int32_t getCurFrame(int32_t player);
int32_t convFrameToTime(int32_t player, int32_t frame, int32_t* high, int32_t* low);
int32_t convTimeToFrame(int32_t player, int32_t high, int32_t low, int32_t* frame);
} // namespace QmMediaFrameControl

namespace QmMediaMetaDataControl {
int32_t count(int32_t player);
int32_t key(int32_t player, int32_t index, char16_t* buffer, int32_t capacity);
int32_t value(int32_t player, int32_t index, char16_t* buffer, int32_t capacity);
} // namespace QmMediaMetaDataControl

namespace QmMediaStreamControl {
int32_t CheckOpenOf(const MediaPlayerClass& playerClass, int32_t streamId);
template <const MediaPlayerClass& Class> int32_t checkOpen(int32_t, int32_t streamId)
{
    return CheckOpenOf(Class, streamId);
}
int32_t setStream(int32_t player, int32_t ignored, int32_t streamId);
} // namespace QmMediaStreamControl
