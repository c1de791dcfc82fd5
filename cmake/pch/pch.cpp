// The target that compiles a precompiled header for the others to reuse (cmake/Teskaro.cmake).
