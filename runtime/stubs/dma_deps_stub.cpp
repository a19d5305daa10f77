// Stand-ins for what the DMA controller needs from issues not built yet: the MDEC takes
// every input word and has no output, the CD-ROM drive has no sector data, the SPU port
// reads 0, the widescreen linked-list hooks, overlay capture, code-integrity marking and
// the audio trace do nothing. Each group goes when its owner lands (declared in
// runtime/core/dma_imports.h).
#include "runtime/core/dma_imports.h"

// MDEC.
int mdec_dma_write_ready(void) { return 1; }
int mdec_dma_read_ready(void) { return 0; }
void mdec_dma_write_word(u32) { }
u32 mdec_dma_write_words(const u32*, u32 count) { return count; }
u32 mdec_dma_read_word(void) { return 0; }
void mdec_debug_dma_in_start(u32) { }
void mdec_debug_dma_out_start(u32) { }
void mdec_debug_dma_in_end(u32, u32) { }
void mdec_debug_dma_out_end(u32, u32) { }

// CD-ROM drive.
u32 cdrom_dma_sector_word_count(void) { return 512; }
int cdrom_dma_ready(void) { return 0; }
u32 cdrom_dma_read(void) { return 0; }
s32 cdrom_get_setloc_lba(void) { return -1; }
void cdrom_debug_snapshot(CdromDebugState* out) { *out = CdromDebugState {}; }

// SPU.
void spu_dma_write(u32) { }
u32 spu_dma_read(void) { return 0; }
void audio_trace_event(u16, u32, u32) { }

// Widescreen engine.
void gpu_ws_begin_linked_list(void) { }
void gpu_ws_end_linked_list(void) { }
void gpu_ws_prepass_linked_list(u32) { }
void gpu_ws_restore_linked_list_rank(s32) { }
void gpu_ws_validate_linked_list_header(u32, u32) { }
void gpu_ws_validate_linked_list_node(u32, u32) { }
void gpu_set_gp0_linked_list_node(u32, u32) { }

// Overlay capture.
void overlay_capture_before_dma(u32, u32) { }
void overlay_capture_on_dma(u32, u32, const u8*) { }
