// A frame of an instance whose program did not link, through the built
// plugin, as a host sees it: FF_FAIL, nothing drawn into the host's target,
// the host's GL state and error state as they were.
//
// The failure is made on demand without touching the plugin: Mesa writes
// every shader source it is given to MESA_SHADER_DUMP_PATH as
// <stage>_<sha1>.glsl and, when MESA_SHADER_READ_PATH holds a file of that
// name, compiles the file instead. One instance made first dumps the
// plugin's two sources and so names them; replacements written under those
// names break the next instances. Mesa reads the variables at each shader
// source, so they are set before this process compiles its first one.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/GLContext.h"
#include "host/PluginLibrary.h"
#include "host/RenderTarget.h"
#include "host/Texture.h"
#include "platform/GL.h"

namespace {

namespace fs = std::filesystem;
using frayline::GLContext;
using frayline::PixelFormat;
using frayline::PluginLibrary;
using frayline::RenderTarget;
using frayline::Texture;

// A directory of its own under the temporary directory, removed with its
// contents when the owner goes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* stem)
    {
        std::string pattern = (fs::temp_directory_path() / stem).string() + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a directory like " + pattern);
        path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

GLint Integer(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

std::string Captured()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The host's own program: it paints a colour the test would see.
GLuint HostProgram()
{
    const char* source = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    return program;
}

class UnlinkedProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dump = new TemporaryDirectory("frayline-shader-dump");
        replacements = new TemporaryDirectory("frayline-shader-read");
        setenv("MESA_SHADER_DUMP_PATH", dump->Path().c_str(), 1);
        setenv("MESA_SHADER_READ_PATH", replacements->Path().c_str(), 1);
        context = new GLContext();
        plugin = new PluginLibrary(FRAYLINE_PLUGIN_PATH);
    }
    static void TearDownTestSuite()
    {
        plugin->Deinitialise();
        delete plugin;
        delete context;
        unsetenv("MESA_SHADER_DUMP_PATH");
        unsetenv("MESA_SHADER_READ_PATH");
        delete replacements;
        delete dump;
    }
    void SetUp() override { context->MakeCurrent(); }
    void TearDown() override
    {
        for (const auto& entry : fs::directory_iterator(replacements->Path()))
            fs::remove(entry.path());
    }

    // The file names Mesa gives the plugin's two sources, found by making
    // one instance as shipped and looking at what was dumped.
    struct SourceNames {
        std::string vertex;
        std::string fragment;
    };
    static SourceNames PluginSourceNames()
    {
        fs::remove_all(dump->Path());
        fs::create_directory(dump->Path());
        FFGLViewportStruct viewport{0, 0, 16, 16};
        const MixedValue instance = plugin->InstantiateGL(&viewport);
        EXPECT_NE(instance, FF_ALLBITS);
        EXPECT_EQ(plugin->DeinstantiateGL(instance), FF_SUCCESS);
        SourceNames names;
        for (const auto& entry : fs::directory_iterator(dump->Path())) {
            const std::string name = entry.path().filename().string();
            const std::string text = Read(entry.path());
            if (name.rfind("FS_", 0) == 0 && text.find("inputTexture") != std::string::npos)
                names.fragment = name;
            if (name.rfind("VS_", 0) == 0 && text.find("gl_MultiTexCoord0") != std::string::npos)
                names.vertex = name;
        }
        return names;
    }

    static TemporaryDirectory* dump;
    static TemporaryDirectory* replacements;
    static GLContext* context;
    static PluginLibrary* plugin;
};
TemporaryDirectory* UnlinkedProgram::dump = nullptr;
TemporaryDirectory* UnlinkedProgram::replacements = nullptr;
GLContext* UnlinkedProgram::context = nullptr;
PluginLibrary* UnlinkedProgram::plugin = nullptr;

TEST_F(UnlinkedProgram, AFrameAnswersFailAndDrawsNothing)
{
    const SourceNames names = PluginSourceNames();
    ASSERT_FALSE(names.fragment.empty()) << "Mesa dumped no fragment source of the plugin";
    ASSERT_FALSE(names.vertex.empty()) << "Mesa dumped no vertex source of the plugin";

    const std::string brokenFragment = "void main() { gl_FragColor = undeclaredInFragment; }";
    const std::string brokenVertex = "void main() { gl_Position = undeclaredInVertex; }";
    // Compiles, but the function has no body anywhere: the link fails.
    const std::string unlinkableFragment =
        "void nowhere(); void main() { nowhere(); gl_FragColor = vec4(1.0); }";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> replaced;
        std::vector<std::string> printed;  // what standard output holds, in order
    };
    const Case cases[] = {
        {"neither shader compiles",
         {{names.fragment, brokenFragment}, {names.vertex, brokenVertex}},
         {"Fragment Shader error: ", "undeclaredInFragment",
          "Vertex Shader error: ", "undeclaredInVertex"}},
        {"the program does not link", {{names.fragment, unlinkableFragment}}, {}},
    };

    Texture input(PixelFormat::RGBA8, 16, 16);
    input.Upload(std::vector<uint8_t>(16 * 16 * 4, 200));
    const Texture hostTexture(PixelFormat::RGBA8, 16, 16);
    RenderTarget target(PixelFormat::RGBA8, 16, 16);
    const GLuint hostProgram = HostProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, text] : c.replaced)
            Write(replacements->Path() / name, text);

        FFGLViewportStruct viewport{0, 0, 16, 16};
        testing::internal::CaptureStdout();
        const MixedValue instance = plugin->InstantiateGL(&viewport);
        const std::string printed = Captured();
        ASSERT_NE(instance, FF_ALLBITS) << "SetUpGL answers FF_SUCCESS all the same";
        // Mesa's logs end in a newline of their own, so each compile line
        // spans two: found in order rather than split.
        size_t at = 0;
        for (const std::string& expected : c.printed) {
            at = printed.find(expected, at);
            ASSERT_NE(at, std::string::npos) << expected << " in:\n" << printed;
            at += expected.size();
        }
        if (c.printed.empty()) {
            EXPECT_EQ(printed, "");
        }
        // Set-up leaves no error in the host's context either.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(plugin->SetParameter(instance, 6, 1.0f), FF_SUCCESS);  // X Speed

        // The host's state: its target cleared to a sentinel, its own
        // program current, its texture on unit 0 and unit 2 active.
        target.Bind();
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<uint8_t> cleared = target.ReadRGBA8();
        glUseProgram(hostProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, hostTexture.Handle());
        glActiveTexture(GL_TEXTURE2);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        FFGLTextureStruct texture = input.Record();
        FFGLTextureStruct* textures[1] = {&texture};
        ProcessOpenGLStruct record{1, textures, target.Handle()};
        for (int frame = 1; frame <= 2; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(plugin->ProcessOpenGL(instance, &record), FF_FAIL);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(hostProgram));
            EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
            glActiveTexture(GL_TEXTURE0);
            EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(hostTexture.Handle()));
            glActiveTexture(GL_TEXTURE2);
        }
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(target.ReadRGBA8(), cleared) << "the host's target was drawn into";

        EXPECT_EQ(plugin->DeinstantiateGL(instance), FF_SUCCESS);
        for (const auto& [name, text] : c.replaced)
            fs::remove(replacements->Path() / name);
    }

    // Without replacements the same frame draws: the host's set-up is one a
    // linked program draws in.
    FFGLViewportStruct viewport{0, 0, 16, 16};
    const MixedValue instance = plugin->InstantiateGL(&viewport);
    ASSERT_NE(instance, FF_ALLBITS);
    target.Bind();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> cleared = target.ReadRGBA8();
    FFGLTextureStruct texture = input.Record();
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct record{1, textures, target.Handle()};
    EXPECT_EQ(plugin->ProcessOpenGL(instance, &record), FF_SUCCESS);
    EXPECT_NE(target.ReadRGBA8(), cleared);
    EXPECT_EQ(plugin->DeinstantiateGL(instance), FF_SUCCESS);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteProgram(hostProgram);
}

}  // namespace
