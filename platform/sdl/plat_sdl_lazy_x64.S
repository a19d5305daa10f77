/* The trampolines of plat_sdl_lazy.h for x86-64 (System V). SDL_X jumps through its slot; the
   slot starts at SDL_X's stub, which names the slot in r11 and enters the resolver. The
   resolver keeps every register a call may pass arguments in (integers, the vector count of a
   variadic call in al, the floating-point ones), calls plat_sdl_lazy_resolve once the stack is
   aligned, and jumps through the slot again, now the real function, with the caller's stack
   (arguments passed on it, the return address) as it came. Hidden: the program calls them, and
   a loaded library never finds them in place of SDL's own. */
#include "platform/sdl/plat_sdl_lazy_list.h"

#define PLAT_SDL_TRAMPOLINE(name) \
    .globl name; .hidden name; .type name, @function; .p2align 4; \
    name: jmp *plat_sdl_slot_##name(%rip); .size name, .-name; \
    plat_sdl_stub_##name: lea plat_sdl_slot_##name(%rip), %r11; jmp plat_sdl_lazy_enter;

#define PLAT_SDL_SLOT(name) plat_sdl_slot_##name: .quad plat_sdl_stub_##name;

    .text
PLAT_SDL_LAZY_FUNCTIONS(PLAT_SDL_TRAMPOLINE)

    .p2align 4
    .type plat_sdl_lazy_enter, @function
plat_sdl_lazy_enter:
    push %rbp
    mov %rsp, %rbp
    sub $208, %rsp
    mov %rdi, 0(%rsp)
    mov %rsi, 8(%rsp)
    mov %rdx, 16(%rsp)
    mov %rcx, 24(%rsp)
    mov %r8, 32(%rsp)
    mov %r9, 40(%rsp)
    mov %rax, 48(%rsp)
    mov %r10, 56(%rsp)
    mov %r11, 64(%rsp)
    movaps %xmm0, 80(%rsp)
    movaps %xmm1, 96(%rsp)
    movaps %xmm2, 112(%rsp)
    movaps %xmm3, 128(%rsp)
    movaps %xmm4, 144(%rsp)
    movaps %xmm5, 160(%rsp)
    movaps %xmm6, 176(%rsp)
    movaps %xmm7, 192(%rsp)
    call plat_sdl_lazy_resolve@PLT
    mov 0(%rsp), %rdi
    mov 8(%rsp), %rsi
    mov 16(%rsp), %rdx
    mov 24(%rsp), %rcx
    mov 32(%rsp), %r8
    mov 40(%rsp), %r9
    mov 48(%rsp), %rax
    mov 56(%rsp), %r10
    mov 64(%rsp), %r11
    movaps 80(%rsp), %xmm0
    movaps 96(%rsp), %xmm1
    movaps 112(%rsp), %xmm2
    movaps 128(%rsp), %xmm3
    movaps 144(%rsp), %xmm4
    movaps 160(%rsp), %xmm5
    movaps 176(%rsp), %xmm6
    movaps 192(%rsp), %xmm7
    leave
    jmp *(%r11)
    .size plat_sdl_lazy_enter, .-plat_sdl_lazy_enter

/* The slots, in the list's order (plat_sdl_lazy.cpp walks them by index). */
    .data
    .p2align 3
    .globl plat_sdl_lazy_slots
    .hidden plat_sdl_lazy_slots
plat_sdl_lazy_slots:
PLAT_SDL_LAZY_FUNCTIONS(PLAT_SDL_SLOT)

    .section .note.GNU-stack, "", @progbits
