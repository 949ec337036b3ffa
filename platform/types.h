// The layer's basic vocabulary: opaque handles, points and rectangles, packed colours, and the
// module of resources an instance handle points at. No Qt type appears in any platform header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Handles. All are opaque; a null handle means "none" or "failed".
struct Window;
struct DeviceContext;
struct GdiObject;
struct Cursor;
struct Menu;
struct DeferredPositions;
struct MemoryBlock;
struct Module;

using WindowHandle = Window*;
using DialogHandle = Window*;          // a dialog is a window; its controls are child windows
using DcHandle = DeviceContext*;
using ObjectHandle = GdiObject*;       // pens, fonts, brushes and bitmaps
using PenHandle = GdiObject*;
using FontHandle = GdiObject*;
using BrushHandle = GdiObject*;
using BitmapHandle = GdiObject*;
using CursorHandle = Cursor*;
using MenuHandle = Menu*;
using DeferHandle = DeferredPositions*;
using MemoryHandle = MemoryBlock*;
using InstanceHandle = const Module*;

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Colours are packed 0x00BBGGRR, the classic order.
using ColourRef = std::uint32_t;
constexpr ColourRef rgb(int red, int green, int blue) {
    return static_cast<ColourRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int redOf(ColourRef c) { return static_cast<int>(c & 0xFF); }
constexpr int greenOf(ColourRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blueOf(ColourRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// ---------------------------------------------------------------------------------------------
// Module resources: what an instance handle points at. The program builds one Module from its
// resource tables and hands it to the layer at entry; bitmaps, icons, menus and dialogs are
// found in it by name without regard to case.
struct ResourceFile {
    const char* name;               // "GapUp", "IBMP_1", "ICON_1"
    const unsigned char* bytes;     // the file's bytes: a BMP file for bitmaps and icons
    std::size_t size;
};

struct MenuTemplate;
struct DialogTemplate;              // declared in dialogs.h

struct Module {
    const ResourceFile* files = nullptr;
    std::size_t fileCount = 0;
    const MenuTemplate* const* menus = nullptr;
    std::size_t menuCount = 0;
    const DialogTemplate* const* dialogs = nullptr;
    std::size_t dialogCount = 0;
};

}  // namespace platform
