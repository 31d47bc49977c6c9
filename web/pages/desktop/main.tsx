import { mount } from "../mount";
import { DesktopClient } from "../../screens/desktop/DesktopClient";
import { DesktopAuthGate } from "../../ui/authGates";

mount(<DesktopAuthGate>{(user) => <DesktopClient ownerUserId={user.id} />}</DesktopAuthGate>);
