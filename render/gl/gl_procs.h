// The OpenGL entry points of the renderer beyond OpenGL 1.1: each is looked up at run time
// through the SDL layer into a pointer named p_ plus its GL name. Required ones fail the
// renderer's start when missing; optional ones may stay null and their callers test them.
// The OpenGL 1.1 functions (<GL/gl.h>) are called directly. Owned by gl_procs.cpp; every
// render/gl file that draws includes this through gl_internal.h.
#pragma once

#include <GL/gl.h>

// X(type, name): the entry points a context must offer.
#define GL_REQUIRED_PROCS(X)                                                                            \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                            \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                            \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                          \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                              \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                    \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                            \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                          \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                            \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                              \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                            \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                  \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                                  \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                                  \
    X(PFNGLUNIFORM2IPROC, glUniform2i)                                                                  \
    X(PFNGLUNIFORM4IPROC, glUniform4i)                                                                  \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                                                  \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                                  \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                                                \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                                                \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                                  \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                                          \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                      \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                      \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                                \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                          \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                                \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                      \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed)                              \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                      \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                      \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                            \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                        \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                      \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                                    \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                              \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                                    \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                              \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)

// X(type, name): looked up, null allowed.
#define GL_OPTIONAL_PROCS(X)                                                                            \
    X(PFNGLGENQUERIESPROC, glGenQueries)                                                                \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                                          \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                                \
    X(PFNGLENDQUERYPROC, glEndQuery)                                                                    \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                                              \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv)                                                    \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter)                                                            \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                          \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)                                                                  \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer)                                                              \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                                                  \
    X(PFNGLWAITSYNCPROC, glWaitSync)                                                                    \
    X(PFNGLDELETESYNCPROC, glDeleteSync)                                                                \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv)          \
    X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)                                                    \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                              \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                              \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)

// Turns each row of the two lists into an extern pointer: X(PFNGLUSEPROGRAMPROC, glUseProgram)
// becomes extern PFNGLUSEPROGRAMPROC p_glUseProgram. The source file expands the same lists again,
// once to define the pointers and once to look them up, so a new entry point needs just one row
// here. The row's type must match the function's real signature, because the looked-up address is
// cast to it unchecked. A name may stand in only one list, since a second row would define its
// pointer twice. The macro is undefined after use to keep it out of the files that include this
// header.
#define GL_PROC_DECLARE(type, name) extern type p_##name;
// The pointers are null until gl_procs_load has run, so no call through them may come earlier. The
// choice of list decides what a failed lookup does: a required name is printed and makes the load
// return 0, though the remaining names are still looked up, while an optional one just stays null
// without a message. Moving a row from required to optional therefore means adding a null test to
// its users. pt_begin shows the pattern: it tests the three sync pointers once and gives up the
// present thread if one is null, so cb_present can call them untested.
GL_REQUIRED_PROCS(GL_PROC_DECLARE)
GL_OPTIONAL_PROCS(GL_PROC_DECLARE)
#undef GL_PROC_DECLARE

// The looked-up glBindFramebuffer; p_glBindFramebuffer is the redirect below, which keeps
// framebuffer 0 meaning the current present target.
extern PFNGLBINDFRAMEBUFFERPROC p_glBindFramebuffer_raw;
// Nonzero names pass through unchanged. For 0, s_fg_capture_real comes first and selects
// s_fg_real_fbo; otherwise, with s_pt_on set, pt_target_fbo picks the slot, so if the current
// slot's framebuffer is 7, binding 0 binds 7. That call may also create or resize the slot's
// surfaces, so a bind of 0 can allocate. Code that needs the window's real back buffer, such as
// cb_present, must use the raw pointer, or it would land in a slot. APIENTRY has to stay, because
// the function's address is stored in a pointer of the driver's type.
void APIENTRY gl_bind_fb_redirect(GLenum target, GLuint framebuffer);

// Looks every entry point up in the current context's driver; 1 when all required ones
// were found. Optional ones may be null afterwards.
int gl_procs_load(void);

// Test hook: a required entry point of this name is reported missing (null: none).
extern const char* g_gl_test_missing_proc;
