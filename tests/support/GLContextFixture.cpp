/*
 * Creates one GLContext per test suite in a static member, makes it current before each test, and
 * after each test fails it if glGetError reports an error left pending.
 */
#include "support/GLContextFixture.h"

#include "host/GLCheck.h"
#include "platform/GL.h"

namespace frayline::support {

std::unique_ptr<GLContext> GLContextFixture::context;

void GLContextFixture::SetUpTestSuite()
{
    context = std::make_unique<GLContext>();
}

void GLContextFixture::TearDownTestSuite()
{
    context.reset();
}

void GLContextFixture::SetUp()
{
    // ASSERT_TRUE returns from SetUp when the context is missing, so MakeCurrent is never reached
    // through a null pointer.
    ASSERT_TRUE(context) << "no GL context for this suite";
    context->MakeCurrent();
}

void GLContextFixture::TearDown()
{
    const GLenum error = glGetError();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << GlErrorName(error) << " left pending";
}

}  // namespace frayline::support
