// Included before Dear ImGui's OpenGL 3 back end: its bundled loader writes one entry past its
// table, so the back end calls the GL library's own exported entry points instead (GLVND's
// libOpenGL exports every core function).
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
