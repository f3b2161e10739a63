// The charge lives in the header word in front of each block, so a free needs nothing else.
#include "graphics/ImageMem.h"

#include "platform/vm/VmCore.h"
#include "platform/win/ModuleState.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kHeaderBytes = 4;

struct ImageMemory {
    int64_t total = 0;
    ImageMemCollector collector = nullptr;
};

ImageMemory& Account() { return platform::win::Module<ImageMemory>(); }

void ResetImageMemory() { Account() = ImageMemory {}; }
MIVREL_TEST_RESET(Graphics, ResetImageMemory);

bool Fits(int64_t charge) { return Account().total + charge <= kImageMemLimitBytes; }

// A collection may free images whose Java objects died; only the VM thread of a started core
// can run one, and never from inside the collector.
bool Collect()
{
    if (vmIsGcRunning())
        return false;
    if (ImageMemCollector collector = Account().collector)
        collector();
    else
        vmCollectGarbage();
    return true;
}

} // namespace

void* ImageMemAlloc(int64_t size)
{
    if (size <= 0 || size > kImageMemLimitBytes)
        return nullptr;
    int64_t charge = size + kHeaderBytes;
    if (!Fits(charge) && !(Collect() && Fits(charge)))
        return nullptr;
    // Room for a header word in front of a block that must stay 32-bit aligned
    auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(charge)));
    if (!raw && Collect())
        raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(charge)));
    if (!raw)
        return nullptr;
    auto word = static_cast<uint32_t>(charge);
    std::memcpy(raw, &word, sizeof word);
    Account().total += charge;
    return raw + kHeaderBytes;
}

void ImageMemFree(void* block)
{
    if (!block)
        return;
    uint8_t* raw = static_cast<uint8_t*>(block) - kHeaderBytes;
    uint32_t word;
    std::memcpy(&word, raw, sizeof word);
    Account().total -= word;
    std::free(raw);
}

void ImageMemSetCollector(ImageMemCollector collector) { Account().collector = collector; }

int64_t ImageMemTotal() { return Account().total; }
