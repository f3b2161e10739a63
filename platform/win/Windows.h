// The handset's kernel interface in one include, for code outside platform/.
#pragma once

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Types.h"
#include "platform/win/Utf.h"
