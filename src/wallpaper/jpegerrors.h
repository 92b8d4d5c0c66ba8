// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libjpeg's error handling as the conversion and the preview both want it:
// an error jumps back to the caller's setjmp, and damaged entropy data
// fails instead of being filled with grey.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct JpegErrorJump {
    jpeg_error_mgr pub; // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegJumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorJump *>(cinfo->err)->jump, 1);
}

// libjpeg reports damaged entropy data only as warnings and fills the rest
// of the picture with grey; a wallpaper half grey is a failure, not a result.
inline void jpegFailOnDamage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        jpegJumpOnError(cinfo);
    default:
        // Harmless: unknown JFIF revision, stray bytes between markers, ...
        ++cinfo->err->num_warnings;
    }
}
