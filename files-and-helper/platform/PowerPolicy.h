#pragma once

namespace plat
{
/** Keeps the machine from going to sleep while long work runs. Holders are counted: the machine is kept
    awake from the first keepAwake until every keepAwake has been matched by an allowSleep. Safe to call
    from any thread; the call that releases need not come from the thread that asked. */
class PowerPolicy
{
public:
    virtual ~PowerPolicy() = default;

    /** One more holder wants the machine awake. */
    virtual void keepAwake() = 0;

    /** One holder less. An allowSleep without a matching keepAwake is ignored. */
    virtual void allowSleep() = 0;

    /** The number of holders. */
    virtual int holders() const = 0;
};
} // namespace plat
