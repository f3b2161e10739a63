// The natives of com/mivrel/rms/IndexedRecordStoreManager, com/mivrel/rms/RandomAccessFile and
// javax/microedition/rms/RecordStore over the record-store files of the suite store
// (qzc/src/qm_file_fs.h). VM run thread, inside a native call.
#pragma once

#include "platform/vm/Bindings.h"

#include <span>

std::span<const platform::vm::NativeBinding> RecordStoreNativeBindings();
