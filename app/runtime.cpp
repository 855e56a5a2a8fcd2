// The program's own runtime on Windows. pelavo.exe links no C runtime DLL, so
// that it imports user32, gdi32, kernel32 and winmm only: the entry point, the
// ordinary heap and the few C routines that the product and the compiler call
// are here, on kernel32. Built with -ffreestanding and without loop-to-call
// rewriting, so that memset's own loop never becomes a call to memset.
#include <cstddef>
#include <new>

#include "app/app.h"

namespace {

HANDLE Heap() {
    return GetProcessHeap();
}

// Static constructors, from the list that the linker gathers, last first as
// the C++ runtime runs them. The product has hardly any; this keeps any it
// gains working.
typedef void (*Constructor)();
extern "C" Constructor __CTOR_LIST__[];

void RunConstructors() {
    size_t count = 0;
    while (__CTOR_LIST__[count + 1])
        ++count;
    for (size_t i = count; i > 0; --i)
        __CTOR_LIST__[i]();
}

} // namespace

extern "C" {

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
    RunConstructors();
    LPSTR line = GetCommandLineA();
    LPSTR text = line + (CommandLineText(line) - line);
    ExitProcess(
        static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, text, SW_SHOWDEFAULT)));
}

void* malloc(size_t size) {
    return HeapAlloc(Heap(), 0, size ? size : 1);
}

void* calloc(size_t count, size_t size) {
    if (size && count > static_cast<size_t>(-1) / size) return nullptr;
    size_t bytes = count * size;
    return HeapAlloc(Heap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}

void* realloc(void* block, size_t size) {
    if (!block) return malloc(size);
    return HeapReAlloc(Heap(), 0, block, size ? size : 1);
}

void free(void* block) {
    if (block) HeapFree(Heap(), 0, block);
}

void* memset(void* dest, int value, size_t size) {
    auto* d = static_cast<unsigned char*>(dest);
    while (size--)
        *d++ = static_cast<unsigned char>(value);
    return dest;
}

void* memcpy(void* dest, const void* source, size_t size) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(source);
    while (size--)
        *d++ = *s++;
    return dest;
}

void* memmove(void* dest, const void* source, size_t size) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(source);
    if (d < s) {
        while (size--)
            *d++ = *s++;
    } else {
        while (size--)
            d[size] = s[size];
    }
    return dest;
}

int memcmp(const void* a, const void* b, size_t size) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (; size; --size, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, size_t size) {
    for (; size; --size, ++a, ++b) {
        if (*a != *b) return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
        if (!*a) return 0;
    }
    return 0;
}

char* strchr(const char* text, int c) {
    for (;; ++text) {
        if (*text == static_cast<char>(c)) return const_cast<char*>(text);
        if (!*text) return nullptr;
    }
}

// Static destructors are registered here; the process's end frees everything anyway.
int atexit(void (*)()) {
    return 0;
}

void __cxa_pure_virtual() {
    ExitProcess(3);
}

} // extern "C"

// The C++ heap: allocation failure returns null, as the product's code expects
// of nothrow new (exceptions are off throughout).
const std::nothrow_t std::nothrow{};

void* operator new(size_t size) {
    return malloc(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size);
}
void* operator new[](size_t size) {
    return malloc(size);
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t) noexcept {
    free(block);
}
