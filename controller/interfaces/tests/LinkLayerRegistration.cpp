// The application layer registers its request handler and link-state
// callback with its link layer, and passes the link state on.
#include "ServiceTestSupport.h"
#include "interfaces/ILinkLayer.h"

namespace {

// Stands in for a link layer and keeps what the application layer registers, so a test can call
// the handler and the link-state callback itself. The link member has to stay first, because
// storeCallbacks gets only the ILinkLayer pointer and casts it back to the whole FakeLink.
struct FakeLink {
    ILinkLayer link;
    CServiceApplicationLayer* applicationLayer = nullptr;
    ServiceRequestHandler handler = nullptr;
    LinkStateCallback linkState = nullptr;
    int registrations = 0;
};

// Returns 0, the value setLinkLayer passes on as success. The counter shows whether a registration
// got as far as the link at all.
int storeCallbacks(ILinkLayer* me, CServiceApplicationLayer* applicationLayer, ServiceRequestHandler handler,
                   LinkStateCallback linkState) {
    auto* fake = reinterpret_cast<FakeLink*>(me);
    fake->applicationLayer = applicationLayer;
    fake->handler = handler;
    fake->linkState = linkState;
    ++fake->registrations;
    return 0;
}

const ILinkLayerVtbl kLinkVtbl = {storeCallbacks};

TEST_F(ServiceLayerTest, LinkLayerGetsHandlerAndCallbackThatServeRequests) {
    FakeLink fakeLink;
    fakeLink.link.vtbl = &kLinkVtbl;
    ASSERT_EQ(0, CServiceApplicationLayer_setLinkLayer(layer, &fakeLink.link));
    EXPECT_EQ(&fakeLink.link, CServiceApplicationLayer_getItsILinkLayer(layer));
    ASSERT_EQ(layer, fakeLink.applicationLayer);
    ASSERT_NE(nullptr, fakeLink.handler);

    // The value 0x2A with type 5 comes back as the last two bytes of the expected answer, 0x05
    // 0x2A.
    fake.setValue(100, 1, 5, {0x2A});
    CFrameBuffer request;
    CFrameBuffer response;
    CFrameBuffer_Init(&request);
    CFrameBuffer_Init(&response);
    // Index 100 travels low byte first as 0x64 0x00, followed by subindex 1. The answer repeats
    // 0x01 0x64 0x00 0x01 after its status byte.
    const std::uint8_t bytes[] = {0x00, 0x01, 0x64, 0x00, 0x01, 0xFF};
    CFrameBuffer_putBytes(&request, bytes, sizeof bytes);
    fakeLink.handler(fakeLink.applicationLayer, &request, &response);
    EXPECT_EQ(hex({fake.status, 0x01, 0x64, 0x00, 0x01, 0x00, 0x05, 0x2A}),
              hex(Bytes(response.data, response.data + response.length)));

    fakeLink.linkState(fakeLink.applicationLayer, 0);
    EXPECT_EQ(1, fake.linkStates.load());
    EXPECT_EQ(0, fake.lastLinkState.load());
}

// Each call leaves out one argument: the layer, the handler, then the callback. The count of 0 at
// the end proves that the refusal comes before the link's own function is reached.
TEST_F(ServiceLayerTest, RegistrationRefusedWhenAnythingIsMissing) {
    EXPECT_EQ(1, CServiceApplicationLayer_setLinkLayer(layer, nullptr));
    FakeLink fakeLink;
    fakeLink.link.vtbl = &kLinkVtbl;
    EXPECT_EQ(1, ILinkLayer_setApplicationCallbacks(&fakeLink.link, nullptr, CServiceApplicationLayer_handleRequest,
                                                    CServiceApplicationLayer_notifyLinkState));
    EXPECT_EQ(1, ILinkLayer_setApplicationCallbacks(&fakeLink.link, layer, nullptr,
                                                    CServiceApplicationLayer_notifyLinkState));
    EXPECT_EQ(1, ILinkLayer_setApplicationCallbacks(&fakeLink.link, layer, CServiceApplicationLayer_handleRequest,
                                                    nullptr));
    EXPECT_EQ(0, fakeLink.registrations);
}

TEST(ServiceLinkState, WithoutServiceInterfaceGoesNowhere) {
    CServiceApplicationLayer* layer = CServiceApplicationLayer_Create(CustomerIFC);
    ASSERT_NE(nullptr, layer);
    CServiceApplicationLayer_notifyLinkState(layer, 0);  // must not crash
    EXPECT_STREQ("CustomerIFC", layer->name);
    CServiceApplicationLayer_Destroy(layer);
}

TEST(ServiceInterfaceTable, IncompleteTableIsRefused) {
    RecordingServiceInterface fake;
    // Works on a copy, so the table of the fake stays complete and can be accepted by the same
    // record at the end.
    IServiceInterfaceVtbl missing = *fake.table()->vtbl;
    missing.readLimit = nullptr;
    IServiceInterface record{nullptr};
    EXPECT_EQ(1, IServiceInterface_Init(&record, &missing));
    // A refused table is not kept, which is why the record counts as unusable afterwards.
    EXPECT_EQ(nullptr, record.vtbl);
    EXPECT_EQ(0, IServiceInterface_isUsable(&record));
    EXPECT_EQ(0, IServiceInterface_Init(&record, fake.table()->vtbl));
}

}  // namespace
