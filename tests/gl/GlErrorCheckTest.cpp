// GL errors are blamed on the step that raised them, by name: an error
// left pending by an earlier caller is cleared, not reported by the next.

#include <gtest/gtest.h>

#include <string>

#include "host/GLCheck.h"
#include "host/GLContext.h"
#include "host/HostError.h"
#include "host/Texture.h"
#include "platform/GL.h"

namespace frayline {
namespace {

TEST(GlErrorCheck, NamesWhatTheStepRaisedAndNothingBefore)
{
    GLContext context;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const uint32_t tooLarge = uint32_t(largest) + 1;

    struct Case {
        const char* name;
        bool pendingBefore;  // an error another caller left unread
        uint32_t width;
        std::string message;  // "" when the texture is made
    };
    const Case cases[] = {
        {"a good texture", false, 4, ""},
        {"a good texture after another caller's error", true, 4, ""},
        {"a texture too wide", false, tooLarge, "GL refused the allocation (GL_INVALID_VALUE)"},
        {"a texture too wide after another caller's error", true, tooLarge,
         "GL refused the allocation (GL_INVALID_VALUE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pendingBefore)
            glEnable(0xDEAD);  // GL_INVALID_ENUM, never read by whoever caused it
        std::string message;
        try {
            Texture texture(PixelFormat::RGBA8, c.width, 4);
        } catch (const HostError& error) {
            message = error.what();
        }
        if (c.message.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Raised() leaves out the one error a step may raise by design.
    GlErrorCheck errors;
    glEnable(0xDEAD);
    EXPECT_EQ(errors.Raised(GL_INVALID_ENUM), "");
    GlErrorCheck again;
    glEnable(0xDEAD);
    EXPECT_THROW(again.Check("enabling nonsense"), HostError);
}

}  // namespace
}  // namespace frayline
