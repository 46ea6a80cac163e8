/*
 * Hands out pixel memory for 32-bit QImages from one process-wide pool guarded by a mutex.
 * PooledPicture takes a block through TakeBlock and gives QImage GiveBlock as its cleanup
 * function, so the block comes back once the picture is let go. GiveBlock keeps a block for reuse
 * only while a TPictureMemoryHold lives and the kept total stays within PictureMemoryKeptAtMost;
 * otherwise it frees it. The last hold to end frees every kept block.
 */
#include "reading/PictureMemory.h"

#include <QImageReader>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// A block: its size in front, the pixels after, aligned for vector loads.
constexpr std::size_t kHeader = 64;

// Free lists the kept blocks, Kept sums their recorded sizes, and Holds counts the living
// TPictureMemoryHold objects.
struct TPool {
    std::mutex Mutex;
    std::vector<void*> Free;
    std::size_t Kept = 0;
    int Holds = 0;
};

// Never destroyed: a picture may be let go while the program ends.
TPool& Pool() {
    static TPool* pool = new TPool;
    return *pool;
}

// The first word of a block records how many pixel bytes it holds; the pixels begin kHeader bytes
// in.
std::size_t& SizeOf(void* block) {
    return *static_cast<std::size_t*>(block);
}

// A kept block of at least `bytes` and not much more, or a new one.
void* TakeBlock(std::size_t bytes) {
    TPool& pool = Pool();
    {
        std::lock_guard lock(pool.Mutex);
        // best stays at Free.size() while nothing fits. A block fits with at most a quarter to
        // spare: for 1000 bytes, 1200 qualifies and 1300 does not, and the smallest qualifying
        // block wins.
        std::size_t best = pool.Free.size();
        for (std::size_t i = 0; i < pool.Free.size(); ++i) {
            const std::size_t size = SizeOf(pool.Free[i]);
            if (size >= bytes && size - bytes <= bytes / 4 &&
                (best == pool.Free.size() || size < SizeOf(pool.Free[best])))
                best = i;
        }
        if (best != pool.Free.size()) {
            void* block = pool.Free[best];
            // The last block moves into the gap, since the list's order does not matter.
            pool.Free[best] = pool.Free.back();
            pool.Free.pop_back();
            pool.Kept -= SizeOf(block);
            return block;
        }
    }
    // aligned_alloc wants a whole number of alignments.
    void* block = std::aligned_alloc(kHeader, (kHeader + bytes + kHeader - 1) / kHeader * kHeader);
    if (block)
        SizeOf(block) = bytes;
    return block;
}

void GiveBlock(void* block) {
    TPool& pool = Pool();
    {
        std::lock_guard lock(pool.Mutex);
        const std::size_t size = SizeOf(block);
        // The subtraction cannot go below zero because Kept never exceeds the limit.
        if (pool.Holds > 0 && size <= PictureMemoryKeptAtMost - pool.Kept) {
            pool.Free.push_back(block);
            pool.Kept += size;
            return;
        }
    }
    std::free(block);
}

} // namespace

QImage PooledPicture(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0 || QImage::toPixelFormat(format).bitsPerPixel() != 32)
        return {};
    // Rows get no padding. These checks keep the line length within qsizetype and the whole block,
    // header included, within size_t.
    const std::size_t line = std::size_t(width) * 4;
    if (line > std::size_t(std::numeric_limits<qsizetype>::max()) ||
        std::size_t(height) > (std::numeric_limits<std::size_t>::max() - kHeader * 2) / line)
        return {};
    const std::size_t bytes = line * std::size_t(height);
    // Within what Qt's readers may allocate for a picture at all.
    if (const int limitMb = QImageReader::allocationLimit();
        limitMb > 0 && bytes > (std::size_t(limitMb) << 20))
        return {};
    void* block = TakeBlock(bytes);
    if (!block)
        return {};
    // Qt calls GiveBlock(block) when the picture's data is released.
    QImage picture(static_cast<uchar*>(block) + kHeader, width, height, qsizetype(line), format,
                   GiveBlock, block);
    if (picture.isNull())
        GiveBlock(block);
    return picture;
}

TPictureMemoryHold::TPictureMemoryHold() {
    TPool& pool = Pool();
    std::lock_guard lock(pool.Mutex);
    ++pool.Holds;
}

TPictureMemoryHold::~TPictureMemoryHold() {
    TPool& pool = Pool();
    std::vector<void*> free;
    {
        std::lock_guard lock(pool.Mutex);
        // Only the last hold empties the pool, and the blocks are freed after the lock is
        // released.
        if (--pool.Holds > 0)
            return;
        free.swap(pool.Free);
        pool.Kept = 0;
    }
    for (void* block : free)
        std::free(block);
}

std::size_t PictureMemoryKept() {
    TPool& pool = Pool();
    std::lock_guard lock(pool.Mutex);
    return pool.Kept;
}
