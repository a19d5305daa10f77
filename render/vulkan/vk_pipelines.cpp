// The GPU programs: the four pipeline layouts with their push-constant blocks, the six
// graphics shader modules (kept for the pipelines built on demand), the pack compute
// pipeline, and the cache of graphics pipelines keyed by kind, blend type, stencil mode and
// colour writes. Start-up creates the fixed objects; drawing asks get_pipeline for the rest.
#include <initializer_list>

#include "render/vulkan/vk_internal.h"

// Builds Vulkan pipeline objects in two stages: layouts, shader modules and the compute pipeline
// together in one call, then graphics pipelines one at a time as their key is first requested. A
// graphics request turns its key into shaders, vertex input, stencil and blend state, and hands
// these to a shared builder that adds the fixed state and also accepts other passes and layouts.
// The handles here are the shared state, and null means "not made" throughout, which lets a partly
// failed creation be torn down by the same destroy routine. The descriptor set layouts and
// `s_rpass` have to exist before the code that reads them runs.
VkPipelineLayout s_pl_geo, s_pl_tex, s_pl_blit, s_pl_pack;
VkShaderModule s_mod_geo_vs, s_mod_geo_fs, s_mod_tex_vs, s_mod_tex_fs, s_mod_blit_vs, s_mod_blit_fs;
VkPipeline s_pipe_pack;
// Indexed by `vk_pipe_key`. Textured, additive, stencil test, colour on gives 1·60 + 2·6 + 1·2 + 0
// = 74. Blend, stencil and colour flag add at most 24 + 4 + 1 = 29, so kinds never overlap, and
// the highest key is 149.
VkPipeline s_pipe_cache[VK_PIPE_KEYS];

namespace {

// Makes a layout with one push-constant range from offset 0 and at most one descriptor set; a null
// set gives a layout without descriptors. Vulkan wants a push to name every stage of the range it
// touches, so pushes through a layout made for vertex and fragment must pass both flags.
int make_layout(const VkDescriptorSetLayout* set, VkShaderStageFlags stages, u32 block_bytes, VkPipelineLayout* out)
{
    const VkPushConstantRange range = { stages, 0, block_bytes };
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = set ? 1 : 0;
    info.pSetLayouts = set;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    return vk_made(p_vkCreatePipelineLayout(s_dev, &info, nullptr, out), out);
}

// Needs `s_pl_pack` made first. Unlike the graphics modules, this shader module is local, because
// the one pipeline using it is built here and now.
int make_pack_pipeline(void)
{
    VkShaderModule module = VK_NULL_HANDLE;
    if (!vk_shader_module(k_vk_spv_pack_comp, &module)) {
        vk_die("pack module failed");
        return 0;
    }
    VkComputePipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = s_pl_pack;
    const VkResult r = p_vkCreateComputePipelines(s_dev, VK_NULL_HANDLE, 1, &info, nullptr, &s_pipe_pack);
    // Vulkan lets a module go once pipeline creation has returned, so destroying it before the
    // result is checked covers success and failure alike.
    p_vkDestroyShaderModule(s_dev, module, nullptr);
    if (r != VK_SUCCESS) {
        s_pipe_pack = VK_NULL_HANDLE;
        vk_die("pack pipeline failed");
        return 0;
    }
    return 1;
}

struct Attribute {
    u32 location;
    VkFormat format;
    u32 offset;
};

// Offsets follow `VkGeoVertex`: position at 0, then colour and mask together as one four-float
// attribute at 8.
const Attribute k_geo_attributes[] = {
    { 0, VK_FORMAT_R32G32_SFLOAT, 0 },
    { 1, VK_FORMAT_R32G32B32A32_SFLOAT, 8 },
};
// Offsets follow `VkTexVertex`, ending with w at 72 in a 76-byte vertex. The static assertion on
// that struct checks only its size, so reordering its fields means changing this table and the
// shader locations with it.
const Attribute k_tex_attributes[] = {
    { 0, VK_FORMAT_R32G32_SFLOAT, 0 },
    { 1, VK_FORMAT_R32G32_SFLOAT, 8 },
    { 2, VK_FORMAT_R32G32B32A32_SFLOAT, 16 },
    { 3, VK_FORMAT_R32G32_SFLOAT, 32 },
    { 4, VK_FORMAT_R32G32_SFLOAT, 40 },
    { 5, VK_FORMAT_R32_SFLOAT, 48 },
    { 6, VK_FORMAT_R32_SFLOAT, 52 },
    { 7, VK_FORMAT_R32G32B32A32_SFLOAT, 56 },
    { 8, VK_FORMAT_R32_SFLOAT, 72 },
};

// Gives the colour equation for a blend type, F being the incoming colour and B the one already
// there, and returns through *constant the blend constant the pipeline must carry. Any value not
// named in the switch gets the quarter blend.
VkPipelineColorBlendAttachmentState blend_state(int blend, int no_colour, float* constant)
{
    VkPipelineColorBlendAttachmentState b = {};
    // With an empty write mask the draw leaves colour and alpha alone but still performs its
    // stencil operation.
    b.colorWriteMask = no_colour
        ? 0
        : VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    *constant = 0.0f;
    if (blend == VK_BLEND_OPAQUE)
        return b;
    b.blendEnable = VK_TRUE;
    b.colorBlendOp = VK_BLEND_OP_ADD;
    // Alpha holds the mask bit, not an opacity, so it is taken unchanged from the source in every
    // blend type, subtraction included. The weights therefore come from the constant and not from
    // source alpha.
    b.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    b.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    b.alphaBlendOp = VK_BLEND_OP_ADD;
    switch (blend) {
    case VK_BLEND_AVERAGE: // B/2 + F/2
        b.srcColorBlendFactor = b.dstColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_ALPHA;
        *constant = 0.5f;
        break;
    case VK_BLEND_ADD: // B + F
        b.srcColorBlendFactor = b.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        *constant = 1.0f;
        break;
    case VK_BLEND_SUB: // B - F
        b.srcColorBlendFactor = b.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        // Reverse subtract is destination minus source: B = 0.75 and F = 0.5 give 0.25. Plain
        // subtract would give F - B.
        b.colorBlendOp = VK_BLEND_OP_REVERSE_SUBTRACT;
        *constant = 1.0f;
        break;
    default: // B + F/4
        // Only the source is scaled: B = 0.4 and F = 0.8 give 0.4 + 0.8 · 0.25 = 0.6.
        b.srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_ALPHA;
        b.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
        *constant = 0.25f;
        break;
    }
    return b;
}

// Stencil bit 0 mirrors the mask bit, so both masks are 1 and the other bits are neither compared
// nor changed. Replace always passes and writes the reference; the two test modes pass only where
// the bit equals the reference.
VkStencilOpState stencil_state(int mode)
{
    VkStencilOpState s = {};
    s.failOp = s.depthFailOp = VK_STENCIL_OP_KEEP;
    s.compareMask = s.writeMask = 1;
    s.compareOp = mode == VK_STENCIL_REPLACE ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_EQUAL;
    // Invert flips the bit of each pixel that passes: with reference 0, a pixel at 0 is drawn and
    // becomes 1, so a later primitive of the same draw fails there.
    s.passOp = mode == VK_STENCIL_REPLACE ? VK_STENCIL_OP_REPLACE
        : mode == VK_STENCIL_TEST         ? VK_STENCIL_OP_KEEP
                                          : VK_STENCIL_OP_INVERT;
    return s;
}

// Translates a key into pipeline state. The input description points at arrays local to this
// function, which is sound because the pipeline is created before it returns.
VkPipeline build_pipeline(int kind, int blend, int stencil, int no_colour)
{
    VkShaderModule vs = kind == VK_KIND_GEO ? s_mod_geo_vs : kind == VK_KIND_TEX ? s_mod_tex_vs : s_mod_blit_vs;
    VkShaderModule fs = kind == VK_KIND_GEO ? s_mod_geo_fs : kind == VK_KIND_TEX ? s_mod_tex_fs : s_mod_blit_fs;
    const Attribute* attributes = kind == VK_KIND_GEO ? k_geo_attributes : k_tex_attributes;
    // The blit kind has no vertex attributes and, below, no binding, so its draws need no vertex
    // buffer. The attribute table picked for it above is then never read.
    const u32 nattr = kind == VK_KIND_GEO ? 2 : kind == VK_KIND_TEX ? 9 : 0;
    VkVertexInputAttributeDescription attr[9];
    for (u32 i = 0; i < nattr; i++)
        attr[i] = { attributes[i].location, 0, attributes[i].format, attributes[i].offset };
    const VkVertexInputBindingDescription binding
        = { 0, kind == VK_KIND_GEO ? u32(sizeof(VkGeoVertex)) : u32(sizeof(VkTexVertex)), VK_VERTEX_INPUT_RATE_VERTEX };
    VkPipelineVertexInputStateCreateInfo input = {};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    input.vertexBindingDescriptionCount = nattr ? 1 : 0;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = nattr;
    input.pVertexAttributeDescriptions = attr;
    VkPipelineDepthStencilStateCreateInfo depth = {};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // The depth test stays off through the zeroed structure, so only the stencil decides which
    // pixels pass.
    depth.stencilTestEnable = VK_TRUE;
    // Both faces get the same state because nothing is culled and triangles of either winding are
    // drawn.
    depth.front = depth.back = stencil_state(stencil);
    float constant = 0.0f;
    const VkPipelineColorBlendAttachmentState attachment = blend_state(blend, no_colour, &constant);
    const VkPipelineLayout layout = kind == VK_KIND_GEO ? s_pl_geo : kind == VK_KIND_TEX ? s_pl_tex : s_pl_blit;
    return vk_graphics_pipeline(vs, fs, input, &depth, attachment, constant, layout, s_rpass);
}

} // namespace

VkPipeline vk_graphics_pipeline(VkShaderModule vs, VkShaderModule fs, const VkPipelineVertexInputStateCreateInfo& input,
    const VkPipelineDepthStencilStateCreateInfo* depth, const VkPipelineColorBlendAttachmentState& attachment,
    float constant, VkPipelineLayout layout, VkRenderPass pass)
{
    VkPipelineShaderStageCreateInfo stages[2] = {};
    for (int i = 0; i < 2; i++) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i ? VK_SHADER_STAGE_FRAGMENT_BIT : VK_SHADER_STAGE_VERTEX_BIT;
        stages[i].module = i ? fs : vs;
        stages[i].pName = "main";
    }
    VkPipelineInputAssemblyStateCreateInfo assembly = {};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport = {};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given; the rectangles are dynamic and must be set on the command buffer
    // before drawing.
    viewport.viewportCount = viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster = {};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendStateCreateInfo colour = {};
    colour.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colour.attachmentCount = 1;
    colour.pAttachments = &attachment;
    for (float& c : colour.blendConstants)
        c = constant;
    // The stencil reference stands last so that a count of 2 drops exactly that entry.
    const VkDynamicState dynamic_states[3]
        = { VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE };
    VkPipelineDynamicStateCreateInfo dynamic = {};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = depth ? 3 : 2; // the stencil reference only with a stencil test
    dynamic.pDynamicStates = dynamic_states;

    VkGraphicsPipelineCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = depth;
    info.pColorBlendState = &colour;
    info.pDynamicState = &dynamic;
    info.layout = layout;
    info.renderPass = pass;
    VkPipeline pipe = VK_NULL_HANDLE;
    if (p_vkCreateGraphicsPipelines(s_dev, VK_NULL_HANDLE, 1, &info, nullptr, &pipe) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipe;
}

int vk_shader_module(const VkSpirv& code, VkShaderModule* out)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = code.bytes;
    info.pCode = code.words;
    return vk_made(p_vkCreateShaderModule(s_dev, &info, nullptr, out), out);
}

float vk_shift(void) { return 0.5f / float(s_scale) - 0.015625f; }

// Stops at the first failing step and leaves what was already made in the shared handles, for
// `vk_pipelines_destroy` to release.
int vk_pipelines_create(void)
{
    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    if (!make_layout(nullptr, VK_SHADER_STAGE_VERTEX_BIT, sizeof(VkGeoBlock), &s_pl_geo)) {
        vk_die("pl geo");
        return 0;
    }
    if (!make_layout(&s_dsl_tex, vf, sizeof(VkTexBlock), &s_pl_tex)) {
        vk_die("pl tex");
        return 0;
    }
    if (!make_layout(&s_dsl_blit, vf, sizeof(VkBlitBlock), &s_pl_blit)) {
        vk_die("pl blit");
        return 0;
    }
    if (!make_layout(&s_dsl_pack, VK_SHADER_STAGE_COMPUTE_BIT, sizeof(VkPackBlock), &s_pl_pack)) {
        vk_die("pl pack");
        return 0;
    }
    // Joined with & and not &&, so all six creations are attempted and every handle ends up valid
    // or null; this works because each call returns exactly 0 or 1.
    const int modules = vk_shader_module(k_vk_spv_geo_vert, &s_mod_geo_vs) & vk_shader_module(k_vk_spv_geo_frag, &s_mod_geo_fs)
        & vk_shader_module(k_vk_spv_tex_vert, &s_mod_tex_vs) & vk_shader_module(k_vk_spv_tex_frag, &s_mod_tex_fs)
        & vk_shader_module(k_vk_spv_blit_vert, &s_mod_blit_vs) & vk_shader_module(k_vk_spv_blit_frag, &s_mod_blit_fs);
    if (!modules) {
        vk_die("shader module failed");
        return 0;
    }
    return make_pack_pipeline();
}

// The device must still exist and the GPU must have finished with these pipelines. Each handle is
// set to null afterwards, so a second call does nothing and a new start builds afresh.
void vk_pipelines_destroy(void)
{
    for (VkPipeline& p : s_pipe_cache) {
        if (p)
            p_vkDestroyPipeline(s_dev, p, nullptr);
        p = VK_NULL_HANDLE;
    }
    if (s_pipe_pack)
        p_vkDestroyPipeline(s_dev, s_pipe_pack, nullptr);
    s_pipe_pack = VK_NULL_HANDLE;
    for (VkShaderModule* m :
        { &s_mod_geo_vs, &s_mod_geo_fs, &s_mod_tex_vs, &s_mod_tex_fs, &s_mod_blit_vs, &s_mod_blit_fs }) {
        if (*m)
            p_vkDestroyShaderModule(s_dev, *m, nullptr);
        *m = VK_NULL_HANDLE;
    }
    for (VkPipelineLayout* l : { &s_pl_geo, &s_pl_tex, &s_pl_blit, &s_pl_pack }) {
        if (*l)
            p_vkDestroyPipelineLayout(s_dev, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
}

// The key is not range-checked: pass enum values and exactly 0 or 1 for no_colour, since a 2 would
// select the next stencil mode's entry. The first request for a key pays for the pipeline's
// creation, and callers must handle a null result.
VkPipeline get_pipeline(int kind, int blend, int stencil, int no_colour)
{
    // A reference, so the assignment below fills the cache entry itself.
    VkPipeline& slot = s_pipe_cache[vk_pipe_key(kind, blend, stencil, no_colour)];
    if (!slot) {
        slot = build_pipeline(kind, blend, stencil, no_colour);
        if (!slot)
            vk_die("graphics pipeline create failed");
    }
    return slot;
}
