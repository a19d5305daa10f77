// The Vulkan entry points of the renderer, each looked up by name at start-up into a pointer
// named p_ plus its Vulkan name, in three groups: the global ones (through SDL's
// vkGetInstanceProcAddr with no instance), the instance ones and the device ones, each
// group in the order start-up looks them up. Owned by vk_procs.cpp; every render/vulkan file
// that records or creates includes this through vk_internal.h.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

// An X-macro: it applies X, a macro given by its bare name, to each entry in turn. No separator
// stands between the entries, so X must bring its own semicolon or statement. With VK_DECLARE_PROC
// the first entry becomes extern PFN_vkCreateInstance p_vkCreateInstance; and the other two follow
// in the same form. Vulkan answers these names for a null instance, which is why they can be
// fetched before vkCreateInstance has run. A name that needs an instance would come back null here
// and stop start-up.
#define VK_GLOBAL_PROCS(X)                                                                                             \
    X(vkCreateInstance)                                                                                                \
    X(vkEnumerateInstanceExtensionProperties)                                                                          \
    X(vkEnumerateInstanceLayerProperties)

// These are fetched once s_instance exists, so the global group, which holds vkCreateInstance, has
// to be loaded first. The names ending in KHR belong to the surface extension: Vulkan answers null
// for them unless the instance was created with that extension enabled, and one null fails the
// whole group. vkCreateDevice and vkGetDeviceProcAddr are here because the device group can't be
// fetched without a device and its lookup function.
#define VK_INSTANCE_PROCS(X)                                                                                           \
    X(vkDestroyInstance)                                                                                               \
    X(vkEnumeratePhysicalDevices)                                                                                      \
    X(vkGetPhysicalDeviceProperties)                                                                                   \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                                        \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                             \
    X(vkGetPhysicalDeviceFormatProperties)                                                                             \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                                            \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                                       \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                                            \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)                                                                       \
    X(vkCreateDevice)                                                                                                  \
    X(vkDestroySurfaceKHR)                                                                                             \
    X(vkGetDeviceProcAddr)

// Pointers fetched through vkGetDeviceProcAddr are valid for that one device and its queues and
// command buffers, so a new device needs the group loaded again. The swapchain, acquire and
// present names resolve when the device was created with the swapchain extension enabled. An entry
// added here is at once declared, defined, looked up and reset, and it also becomes required,
// since the loader returns 0 at the first null. Each entry but the last needs its trailing
// backslash, or the list ends early.
#define VK_DEVICE_PROCS(X)                                                                                             \
    X(vkDestroyDevice)                                                                                                 \
    X(vkGetDeviceQueue)                                                                                                \
    X(vkDeviceWaitIdle)                                                                                                \
    X(vkQueueWaitIdle)                                                                                                 \
    X(vkCreateSwapchainKHR)                                                                                            \
    X(vkDestroySwapchainKHR)                                                                                           \
    X(vkGetSwapchainImagesKHR)                                                                                         \
    X(vkAcquireNextImageKHR)                                                                                           \
    X(vkQueuePresentKHR)                                                                                               \
    X(vkCreateImageView)                                                                                               \
    X(vkDestroyImageView)                                                                                              \
    X(vkCreateImage)                                                                                                   \
    X(vkDestroyImage)                                                                                                  \
    X(vkGetImageMemoryRequirements)                                                                                    \
    X(vkBindImageMemory)                                                                                               \
    X(vkCreateBuffer)                                                                                                  \
    X(vkDestroyBuffer)                                                                                                 \
    X(vkGetBufferMemoryRequirements)                                                                                   \
    X(vkBindBufferMemory)                                                                                              \
    X(vkAllocateMemory)                                                                                                \
    X(vkFreeMemory)                                                                                                    \
    X(vkMapMemory)                                                                                                     \
    X(vkUnmapMemory)                                                                                                   \
    X(vkCreateCommandPool)                                                                                             \
    X(vkDestroyCommandPool)                                                                                            \
    X(vkResetCommandPool)                                                                                              \
    X(vkAllocateCommandBuffers)                                                                                        \
    X(vkFreeCommandBuffers)                                                                                            \
    X(vkBeginCommandBuffer)                                                                                            \
    X(vkEndCommandBuffer)                                                                                              \
    X(vkResetCommandBuffer)                                                                                            \
    X(vkQueueSubmit)                                                                                                   \
    X(vkCreateSemaphore)                                                                                               \
    X(vkDestroySemaphore)                                                                                              \
    X(vkCreateFence)                                                                                                   \
    X(vkDestroyFence)                                                                                                  \
    X(vkWaitForFences)                                                                                                 \
    X(vkResetFences)                                                                                                   \
    X(vkCmdPipelineBarrier)                                                                                            \
    X(vkCmdClearColorImage)                                                                                            \
    X(vkCmdClearDepthStencilImage)                                                                                     \
    X(vkCmdCopyBufferToImage)                                                                                          \
    X(vkCmdCopyImageToBuffer)                                                                                          \
    X(vkCmdBlitImage)                                                                                                  \
    X(vkCmdCopyImage)                                                                                                  \
    X(vkCreateRenderPass)                                                                                              \
    X(vkDestroyRenderPass)                                                                                             \
    X(vkCreateFramebuffer)                                                                                             \
    X(vkDestroyFramebuffer)                                                                                            \
    X(vkCreateShaderModule)                                                                                            \
    X(vkDestroyShaderModule)                                                                                           \
    X(vkCreatePipelineLayout)                                                                                          \
    X(vkDestroyPipelineLayout)                                                                                         \
    X(vkCreateGraphicsPipelines)                                                                                       \
    X(vkCreateComputePipelines)                                                                                        \
    X(vkDestroyPipeline)                                                                                               \
    X(vkCreateDescriptorSetLayout)                                                                                     \
    X(vkDestroyDescriptorSetLayout)                                                                                    \
    X(vkCreateDescriptorPool)                                                                                          \
    X(vkDestroyDescriptorPool)                                                                                         \
    X(vkAllocateDescriptorSets)                                                                                        \
    X(vkUpdateDescriptorSets)                                                                                          \
    X(vkCreateSampler)                                                                                                 \
    X(vkDestroySampler)                                                                                                \
    X(vkCmdBeginRenderPass)                                                                                            \
    X(vkCmdEndRenderPass)                                                                                              \
    X(vkCmdBindPipeline)                                                                                               \
    X(vkCmdBindVertexBuffers)                                                                                          \
    X(vkCmdBindDescriptorSets)                                                                                         \
    X(vkCmdPushConstants)                                                                                              \
    X(vkCmdSetViewport)                                                                                                \
    X(vkCmdSetScissor)                                                                                                 \
    X(vkCmdSetStencilReference)                                                                                        \
    X(vkCmdDispatch)                                                                                                   \
    X(vkCmdDraw)                                                                                                       \
    X(vkCmdClearAttachments)

// Declared by hand because it is the root of the other lookups and stands in none of the three
// lists. It must be set before vk_procs_load_global or vk_procs_load_instance runs, as both call
// it without testing it for null. vk_procs_forget leaves it alone, so the loaders can run again
// after a shutdown without it being set anew.
extern PFN_vkGetInstanceProcAddr p_vkGetInstanceProcAddr;
// Token pasting builds both the type and the variable from the one name: vkDestroyImage gives
// extern PFN_vkDestroyImage p_vkDestroyImage; with the type taken from vulkan.h. A misspelt entry
// therefore fails to compile instead of failing at start-up. As VK_NO_PROTOTYPES hides the plain
// functions, code that drops the p_ prefix does not compile either.
#define VK_DECLARE_PROC(name) extern PFN_##name p_##name;
// No semicolon follows the three uses because VK_DECLARE_PROC ends each declaration itself.
// vk_procs.cpp runs the same lists through its defining macro, so declarations and definitions
// can't drift apart. The group a name sits in makes no difference to its declaration, just to
// which loader fills it. Until that loader has run the pointer is null, and a call through it is a
// call through null.
VK_GLOBAL_PROCS(VK_DECLARE_PROC)
VK_INSTANCE_PROCS(VK_DECLARE_PROC)
VK_DEVICE_PROCS(VK_DECLARE_PROC)
#undef VK_DECLARE_PROC

// Each group looked up (the global group with a null instance, the instance group on
// s_instance, the device group through p_vkGetDeviceProcAddr on s_dev): 1, or 0 after
// printing "missing <name>" for the first one not found.
int vk_procs_load_global(void);
// Call it after the instance has been created and stored in s_instance. A failure does not undo
// the lookups before it: if vkCreateDevice were missing, the ten names ahead of it would be set,
// its own pointer would be null, and the two after it would keep what they held before. A caller
// that gets 0 can rely on no later name of the group, and vk_procs_forget brings the pointers back
// to a known state.
int vk_procs_load_instance(void);
// Call it last, once s_dev holds the created device. It goes through p_vkGetDeviceProcAddr, the
// final entry of the instance group, so vk_procs_load_instance must have returned 1 first. As with
// the instance group, a 0 leaves the names before the missing one set and those after it
// unchanged. The pointers must not be used once that device is destroyed.
int vk_procs_load_device(void);
// Every pointer but p_vkGetInstanceProcAddr back to null.
void vk_procs_forget(void);

// Test hook: the lookup of this name answers null (null: none).
extern const char* g_vk_test_missing_proc;
