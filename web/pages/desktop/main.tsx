import { mount } from "../mount";
import { PlaceholderPage } from "../../screens/PlaceholderPage";
import { DesktopAuthGate } from "../../ui/authGates";

mount(<DesktopAuthGate>{() => <PlaceholderPage title="Desktop timer" />}</DesktopAuthGate>);
