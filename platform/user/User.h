// The handset's window layer in one include: windows, classes, messages, timers, focus,
// painting bookkeeping, system values and input.
#pragma once

#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Metrics.h"
#include "platform/user/ModalLoop.h"
#include "platform/user/Painting.h"
#include "platform/user/Rects.h"
#include "platform/user/Styles.h"
#include "platform/user/UserErrors.h"
#include "platform/user/UserTypes.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
