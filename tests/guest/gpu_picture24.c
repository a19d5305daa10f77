/* The picture program with a 24-bit display. */
#define PICTURE_DEPTH24 1
#include "gpu_picture.c"
