import { mount } from "../mount";
import { PlaceholderPage } from "../../screens/PlaceholderPage";

mount(<PlaceholderPage title="Page not found" />);
