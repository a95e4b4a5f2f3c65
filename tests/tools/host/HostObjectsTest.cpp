// The host's reference-counted objects: the host context and the recording component handler.

#include "tools/host/ComponentHandler.h"
#include "tools/host/HostContext.h"

#include "pluginterfaces/base/smartpointer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovin::host::ComponentHandler;
using tovin::host::HostContext;

TEST(HostContext, CountsItsReferencesAndAnswersOnlyItsInterfaces) {
    // owned() takes over the reference that create() returns without adding another, so the count
    // starts at 1.
    IPtr<HostContext> context = owned(HostContext::create(u"Test host"));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->references(), 1u);

    void* object = nullptr;
    // A successful query adds a reference for the caller, which takes the count from 1 to 2. It
    // has to be released by hand because a plain void pointer holds it.
    ASSERT_EQ(context->queryInterface(IHostApplication::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IHostApplication*>(context.get()));
    EXPECT_EQ(context->references(), 2u);
    static_cast<FUnknown*>(object)->release();
    ASSERT_EQ(context->queryInterface(FUnknown::iid, &object), kResultOk);
    static_cast<FUnknown*>(object)->release();
    EXPECT_EQ(context->references(), 1u);

    // The pointer starts out non-null so that the check below proves a refused query clears it and
    // takes no reference.
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(context->queryInterface(IComponentHandler::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(context->references(), 1u);
}

TEST(HostContext, GivesItsNameAndNoMessageObjects) {
    IPtr<HostContext> context = owned(HostContext::create(u"Test host"));
    String128 name{};
    ASSERT_EQ(context->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)), u"Test host");
    EXPECT_EQ(context->getName(nullptr), kInvalidArgument);

    // A name longer than the field is cut, not overrun.
    IPtr<HostContext> longName = owned(HostContext::create(std::u16string(300, u'x')));
    ASSERT_EQ(longName->getName(name), kResultOk);
    // String128 holds 128 UTF-16 units, so 300 characters are cut to 127 plus the terminating
    // zero.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name)).size(), 127u);

    TUID cid{};
    TUID iid{};
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(context->createInstance(cid, iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST(ComponentHandler, RecordsCallsInOrderThroughBothInterfaces) {
    IPtr<ComponentHandler> handler = owned(ComponentHandler::create());
    ASSERT_TRUE(handler);
    IComponentHandler* first = handler.get();
    // The smart pointer queries the same object for its second interface and holds a reference of
    // its own, while first is a bare pointer and holds none.
    FUnknownPtr<IComponentHandler2> second(first);
    ASSERT_TRUE(second);

    first->beginEdit(1);
    first->performEdit(1, 0.25);
    // This call goes through the other interface in the middle of the edit, so the expected list
    // shows one common order, not one per interface.
    second->setDirty(true);
    first->endEdit(1);
    first->restartComponent(kLatencyChanged);

    using Kind = ComponentHandler::Kind;
    // The flag passed to setDirty is recorded as the value 1.0. Fields not named here keep their
    // defaults and are compared too.
    const std::vector<ComponentHandler::Call> expected = {
        {.kind = Kind::beginEdit, .id = 1},
        {.kind = Kind::performEdit, .id = 1, .value = 0.25},
        {.kind = Kind::setDirty, .value = 1.0},
        {.kind = Kind::endEdit, .id = 1},
        {.kind = Kind::restartComponent, .flags = kLatencyChanged},
    };
    EXPECT_EQ(handler->calls(), expected);
    // Setting the smart pointer to null releases the reference its query took, leaving only the
    // handler's own.
    second = nullptr;
    EXPECT_EQ(handler->references(), 1u);
}

} // namespace
