// Under LeakSanitizer: the audio, media and GL libraries the player loads keep process-wide allocations
// that they never free. Those are not ours; anything allocated from our code is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstbase-1.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:QOpenGLContextPrivate::setCurrentContext\n"
           "leak:__vasprintf_internal\n";
}
