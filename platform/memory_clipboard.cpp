// Movable memory blocks and the clipboard: a bitmap placed there becomes an image other programs
// see, and the clipboard owns it afterwards.
#include "platform/clipboard.h"
#include "platform/memory_blocks.h"

#include "platform/core_state.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

struct MemoryBlock {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

MemoryHandle globalAlloc(unsigned, std::size_t bytes) {
    auto* block = new (std::nothrow) MemoryBlock;
    if (!block) return nullptr;
    try {
        block->bytes.assign(bytes, 0);   // always zeroed: deterministic whatever the flags
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    return block;
}

void* globalLock(MemoryHandle block) {
    if (!block) return nullptr;
    ++block->locks;
    return block->bytes.empty() ? static_cast<void*>(block) : block->bytes.data();
}

bool globalUnlock(MemoryHandle block) {
    if (!block || block->locks == 0) return false;
    return --block->locks > 0;
}

MemoryHandle globalFree(MemoryHandle block) {
    delete block;
    return nullptr;
}

std::size_t globalSize(MemoryHandle block) { return block ? block->bytes.size() : 0; }

namespace {
bool clipboardOpen = false;
}

bool openClipboard(WindowHandle) {
    if (clipboardOpen || !QGuiApplication::clipboard()) return false;
    clipboardOpen = true;
    return true;
}

bool emptyClipboard() {
    if (!clipboardOpen) return false;
    QGuiApplication::clipboard()->clear();
    return true;
}

bool setClipboardBitmap(BitmapHandle bitmap) {
    if (!clipboardOpen || !bitmap || bitmap->kind != ObjectKind::Bitmap || bitmap->stock) return false;
    if (bitmap->selectedInto || bitmap->bitmap.isNull()) return false;
    // A deep copy: the clipboard's image must not share pixels with anything still drawn into.
    QGuiApplication::clipboard()->setImage(bitmap->bitmap.copy());
    deleteObject(bitmap);   // the clipboard owns it now; the handle is no longer the program's
    return true;
}

bool closeClipboard() {
    if (!clipboardOpen) return false;
    clipboardOpen = false;
    return true;
}

}  // namespace platform
