/*
 * Keeps the plugin's parameter declarations in a singly linked list, in declaration order, and
 * answers the host's queries about them by index. DeclareParameter appends a node and counts it.
 * Each lookup walks the list from the head and takes the first node with that index, answering
 * FF_FAIL, or null for a name, when no node has it. The destructor frees every node, along with
 * the default text of text parameters.
 */
#include "plugin/CFFGLPluginManager.h"

#include <cstdlib>
#include <cstring>

CFFGLPluginManager::CFFGLPluginManager()
    : parameterCount(0), firstParameter(nullptr), lastParameter(nullptr), minimumInputs(0),
      maximumInputs(0), supportsHostTime(false)
{
}

CFFGLPluginManager::~CFFGLPluginManager()
{
    ParameterNode* node = firstParameter;
    while (node != nullptr) {
        ParameterNode* next = node->next;
        if (node->type == FF_TYPE_TEXT && node->defaultText != nullptr)
            std::free(node->defaultText);
        delete node;
        node = next;
    }
    firstParameter = nullptr;
    lastParameter = nullptr;
}

void CFFGLPluginManager::DeclareParameter(uint32_t index, const char* name, uint32_t type,
                                          float value)
{
    ParameterNode* node = new ParameterNode();  // value-initialised: the name is all zeros
    node->index = index;
    node->extra1 = 1;
    node->extra2 = 0;
    // Copies the name up to and including its terminator, stopping at the array's size; the bytes
    // past the terminator stay zero from value-initialisation.
    for (size_t i = 0; i < sizeof node->name; ++i) {
        node->name[i] = name[i];
        if (name[i] == '\0')
            break;
    }
    node->type = type;
    // Two comparisons that a NaN fails both times, so NaN and -0.0 pass as they are.
    float clamped = 1.0f < value ? 1.0f : value;
    // For example, 1.7 becomes 1.0, -0.2 becomes 0.0, and 0.4 passes unchanged.
    node->defaultValue = 0.0f > clamped ? 0.0f : clamped;
    node->defaultText = nullptr;
    node->next = nullptr;

    // The first declaration sets the head, and later ones link after the tail, so the list keeps
    // declaration order.
    if (firstParameter == nullptr)
        firstParameter = node;
    if (lastParameter != nullptr)
        lastParameter->next = node;
    lastParameter = node;
    ++parameterCount;
}

void CFFGLPluginManager::SetMinimumInputs(int32_t count)
{
    minimumInputs = count;
}

void CFFGLPluginManager::SetMaximumInputs(int32_t count)
{
    maximumInputs = count;
}

uint32_t CFFGLPluginManager::ParameterCount() const
{
    return parameterCount;
}

const ParameterNode* CFFGLPluginManager::FindParameter(uint32_t index) const
{
    // When an index is declared twice, the earlier declaration answers.
    for (const ParameterNode* node = firstParameter; node != nullptr; node = node->next) {
        if (node->index == index)
            return node;
    }
    return nullptr;
}

const char* CFFGLPluginManager::ParameterName(uint32_t index) const
{
    const ParameterNode* node = FindParameter(index);
    return node != nullptr ? node->name : nullptr;
}

uint32_t CFFGLPluginManager::ParameterType(uint32_t index) const
{
    const ParameterNode* node = FindParameter(index);
    return node != nullptr ? node->type : FF_FAIL;
}

MixedValue CFFGLPluginManager::ParameterDefault(uint32_t index) const
{
    const ParameterNode* node = FindParameter(index);
    if (node == nullptr)
        return FF_FAIL;
    // A text default goes out as its pointer, and any other default as the float's bit pattern.
    if (node->type == FF_TYPE_TEXT)
        return reinterpret_cast<MixedValue>(node->defaultText);
    return FloatBits(node->defaultValue);
}

uint32_t CFFGLPluginManager::ParameterExtra1(uint32_t index) const
{
    const ParameterNode* node = FindParameter(index);
    return node != nullptr ? node->extra1 : FF_FAIL;
}

uint32_t CFFGLPluginManager::ParameterExtra2(uint32_t index) const
{
    const ParameterNode* node = FindParameter(index);
    return node != nullptr ? node->extra2 : FF_FAIL;
}

bool CFFGLPluginManager::TimeSupported() const
{
    return supportsHostTime;
}
