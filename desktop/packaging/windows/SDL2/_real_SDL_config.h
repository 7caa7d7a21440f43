/* What SDL's configuration says on Windows, for checking our Windows-only sources against the SDL
 * headers of a Linux system. Debian's SDL_config.h includes this name; the Linux one it normally finds
 * would bring in the X11 parts of the headers. */
#ifndef TAVIMORO_WINDOWS_SDL_CONFIG_H
#define TAVIMORO_WINDOWS_SDL_CONFIG_H

#include "SDL_platform.h"

#define HAVE_LIBC 1
#define HAVE_STDARG_H 1
#define HAVE_STDDEF_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_CTYPE_H 1
#define HAVE_MATH_H 1
#define HAVE_FLOAT_H 1
#define HAVE_LIMITS_H 1

#define SDL_VIDEO_DRIVER_WINDOWS 1
#define SDL_VIDEO_OPENGL 1
#define SDL_VIDEO_OPENGL_WGL 1
#define SDL_VIDEO_RENDER_OGL 1
#define SDL_THREAD_WINDOWS 1
#define SDL_TIMER_WINDOWS 1
#define SDL_LOADSO_WINDOWS 1
#define SDL_FILESYSTEM_WINDOWS 1

#endif
