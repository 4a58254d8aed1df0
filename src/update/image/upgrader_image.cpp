// The upgrader's executable image, carried by the program so that a
// self-update can write it out and start it even when nothing else of the
// installation is left to rely on. The build copies the freshly linked
// upgrader to KEMSA_UPGRADER_IMAGE and the assembler includes its bytes
// between two symbols the executable exports.
#ifndef KEMSA_UPGRADER_IMAGE
#error "KEMSA_UPGRADER_IMAGE must name the upgrader's image file"
#endif

__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".globl kemsa_upgrader_image\n"
        ".type kemsa_upgrader_image, @object\n"
        "kemsa_upgrader_image:\n"
        ".incbin \"" KEMSA_UPGRADER_IMAGE "\"\n"
        ".size kemsa_upgrader_image, . - kemsa_upgrader_image\n"
        ".globl kemsa_upgrader_image_end\n"
        ".type kemsa_upgrader_image_end, @object\n"
        "kemsa_upgrader_image_end:\n"
        ".byte 0\n"
        ".popsection\n");
