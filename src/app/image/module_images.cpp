// The late-loading modules' images, carried by the executable: the build
// copies each freshly linked module to the file its definition names, and the
// assembler includes its bytes between two symbols (see app/modules.cpp).
#if !defined(KEMSA_NET_IMAGE) || !defined(KEMSA_UI_IMAGE) || !defined(KEMSA_WEB_IMAGE) ||          \
    !defined(KEMSA_HISTORY_IMAGE)
#error                                                                                             \
    "KEMSA_NET_IMAGE, KEMSA_UI_IMAGE, KEMSA_WEB_IMAGE and KEMSA_HISTORY_IMAGE must name the modules' image files"
#endif

// For each image, defines a global symbol at the first included byte and sets its size to the
// file's length. It then places an _image_end symbol right after, backed by one zero byte so it
// has storage of its own. Padding to 16 bytes keeps the next image aligned.
#define KEMSA_CARRY_IMAGE(name, file)                                                              \
    ".globl kemsa_" name "_image\n"                                                                \
    ".type kemsa_" name "_image, @object\n"                                                        \
    "kemsa_" name "_image:\n"                                                                      \
    ".incbin \"" file "\"\n"                                                                       \
    ".size kemsa_" name "_image, . - kemsa_" name "_image\n"                                       \
    ".globl kemsa_" name "_image_end\n"                                                            \
    ".type kemsa_" name "_image_end, @object\n"                                                    \
    "kemsa_" name "_image_end:\n"                                                                  \
    ".byte 0\n"                                                                                    \
    ".balign 16\n"

// Places all four images in read-only data. The section is pushed and popped so that the
// surrounding code's section is left as it was.
__asm__(".pushsection .rodata\n"
        ".balign 16\n" KEMSA_CARRY_IMAGE("net", KEMSA_NET_IMAGE)
            KEMSA_CARRY_IMAGE("ui", KEMSA_UI_IMAGE) KEMSA_CARRY_IMAGE("web", KEMSA_WEB_IMAGE)
                KEMSA_CARRY_IMAGE("history", KEMSA_HISTORY_IMAGE) ".popsection\n");
