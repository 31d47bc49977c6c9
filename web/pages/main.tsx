import { mount } from "./mount";
import { PlaceholderPage } from "../screens/PlaceholderPage";
import { WebAuthGate } from "../ui/authGates";

mount(<WebAuthGate>{() => <PlaceholderPage title="Dashboard" />}</WebAuthGate>);
