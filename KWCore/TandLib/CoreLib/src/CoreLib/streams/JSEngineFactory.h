#pragma once

namespace Tandrel
{
class ScriptEngine;

/** Makes script engines for views and conversions (the SVG manager implements it). */
class JSEngineFactory
{
public:
    virtual ~JSEngineFactory() = default;
    /** A new engine with the built-in objects and the maker's own named objects; the caller owns it.
        Null only when allocation fails. */
    virtual ScriptEngine* createEngine() = 0;
};
} // namespace Tandrel
