// The port's soft keys and its two-button confirmation box. The toolkit stores up to three
// labels; a paint puts labels 1 and 2 on the VM window's soft keys 401 and 402 (slot 3 is kept
// but never shown). The confirmation box paints itself into a graphics context.
#pragma once

#include <cstdint>

constexpr int32_t kQmSoftkeyLabelMax = 10;

// Shows the VM window's menu bar, whatever the flag.
void ShowSoftKeyBar(int show);
// Ignored unless the characters exist, count > 0 and slot is 1, 2 or 3; keeps the first ten.
void QmSoftkeySetLabel(const char16_t* characters, int32_t count, int32_t slot);
// Clears the three soft-key labels, so that the next paint of the bar shows none. Returns 0.
int32_t QmSoftkeyClearLabels();
// Stored and returned; nothing reads them.
int32_t QmSoftkeySetScrollState(int32_t state);
int32_t QmSoftkeySetFocusState(int32_t state);
// Labels 1 and 2 to soft keys 401 and 402 (empty labels as empty text), unless the soft keys
// are locked; returns what the second key's call returns.
int32_t QmSoftkeyPaint();
// The stored label of slot 1..3 (empty for another slot).
int32_t QmSoftkeyGetLabel(int32_t slot, const char16_t** characters);

// Key events of the box: -1 a fresh box (focus on "YES"), 16 left ("NO"), 18 right ("YES"),
// 20 select. Select returns 16 when "YES" had the focus and 32 for "NO"; everything else 0.
// The box, its title, message and buttons are painted in every case, in the context's clip.
constexpr int32_t kQmConfirmFresh = -1;
constexpr int32_t kQmConfirmLeft = 16;
constexpr int32_t kQmConfirmRight = 18;
constexpr int32_t kQmConfirmSelect = 20;
constexpr int32_t kQmConfirmYes = 16;
constexpr int32_t kQmConfirmNo = 32;
int32_t QmConfirmDialogPaint(int32_t context, int32_t ignored, int32_t event, const char16_t* title,
    int32_t titleLength, const char16_t* message, int32_t messageLength);
